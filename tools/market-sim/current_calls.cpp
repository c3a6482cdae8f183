/*
 * Builds the answers of today's generation of calls: the new-arrival list, item details, shop info
 * and the PC shop search. Each reads its parameters from the call's decoded data JSON, or from the
 * query for search, and finds shops by shop id or seller id. It builds JSON by concatenation with
 * JsonQuoted, then wraps it through GatewayAnswer or Jsonp. Active faults change the output at
 * fixed points: titles, page start, length bomb and detail errors. Details also apply the item's
 * growth plan at ctx.details_day.
 */
#include "current_calls.h"

#include <algorithm>
#include <vector>

#include "base/json_quote.h"
#include "growth.h"
#include "item_json.h"
#include "listing.h"
#include "request_data.h"
#include "shop_search.h"
#include "text_util.h"

namespace qinghe::sim {
namespace {

constexpr size_t kMaxSearchResults = 20;

// The shop a call names by "shopId", else by "sellerId".
const Shop* NamedShop(const SimContext& ctx, const nlohmann::json& data, size_t* index) {
  const std::string shop_id = MemberText(data, "shopId");
  if (!shop_id.empty() && shop_id != "0") {
    const auto it = ctx.data.shop_by_shop_id.find(shop_id);
    if (it == ctx.data.shop_by_shop_id.end()) return nullptr;
    *index = it->second;
    return &ctx.data.shops[it->second];
  }
  const auto it = ctx.data.shop_by_id.find(MemberText(data, "sellerId"));
  if (it == ctx.data.shop_by_id.end()) return nullptr;
  *index = it->second;
  return &ctx.data.shops[it->second];
}

std::string FaultTitle(const Item& item, const ActiveFaults& faults) {
  // The emoji fault wins over the bad-UTF-8 fault when both are active.
  if (faults.Has(FaultKind::kEmojiTitle)) return std::string(kEmojiTitle);
  if (faults.Has(FaultKind::kBadUtf8Title)) return BadUtf8Title(item);
  return item.title;
}

// One item in every few has its list price sent as an opaque token, as the marketplace does
// for prices it does not show to every visitor.
bool PriceEncoded(const Item& item) {
  // Uses the id's last digit: ids ending 0, 3, 6 or 9 get the encoded price.
  return (item.item_id.back() - '0') % 3 == 0;
}

// One item in every few has no promotion price in its details.
bool WithoutPromotion(const Item& item) {
  // Ids ending 1, 5 or 9 go without it.
  return (item.item_id.back() - '0') % 4 == 1;
}

std::string CurrentItemJson(const SimContext& ctx, const Item& item, const ActiveFaults& faults) {
  // Picture and item links are protocol-relative, "//host:port/...".
  const std::string host = "//" + ctx.host_port;
  const bool encoded = PriceEncoded(item);
  // itemId goes out unquoted, as a JSON number. An encoded price is "Xq" plus 22 MD5 hex digits of
  // the id, and the real price is left out.
  return "{\"itemId\":" + item.item_id + ",\"title\":" + JsonQuoted(FaultTitle(item, faults)) +
         ",\"image\":" + JsonQuoted(host + item.pic_path) +
         ",\"itemUrl\":" + JsonQuoted(host + "/item.htm?id=" + item.item_id) +
         ",\"discountPrice\":" +
         JsonQuoted(encoded ? "Xq" + Md5Hex("price:" + item.item_id).substr(0, 22) : item.price) +
         ",\"priceEncoded\":" + (encoded ? "true" : "false") +
         ",\"vagueSold365\":" + JsonQuoted(item.sell_count) + "}";
}

// The query's first occurrence in the name wrapped in the search page's highlight, the rest
// written as HTML text.
std::string Highlighted(std::string_view name, std::string_view query) {
  // Name "abcab" with query "ab" gives "<span class=H>ab</span>cab". An empty query or no match
  // gives the name as HTML text only.
  const size_t at = query.empty() ? std::string_view::npos : name.find(query);
  if (at == std::string_view::npos) return WithReferences(name, 0);
  return WithReferences(name.substr(0, at), 0) + "<span class=H>" + WithReferences(query, 0) +
         "</span>" + WithReferences(name.substr(at + query.size()), 0);
}

}  // namespace

Answer CurrentListAnswer(const SimContext& ctx, const nlohmann::json& data, const GatewayCall& call,
                         const ActiveFaults& faults) {
  // page is at least 1, and pageSize is clamped to 1..100 with 30 as the default.
  const int64_t page = std::max<int64_t>(1, MemberInt(data, "page", 1));
  const int64_t page_size = std::clamp<int64_t>(MemberInt(data, "pageSize", 30), 1, 100);
  size_t shop_index = 0;
  std::vector<const Item*> listing;
  // An unknown shop leaves the listing empty: totalCnt 0 and an empty data array, not an error.
  if (NamedShop(ctx, data, &shop_index) != nullptr) listing = ShopListing(ctx, shop_index);
  const size_t total = listing.size();
  // Total 45 at pageSize 30: page 2 starts at 30 with 15 items, and page 3 is clamped to start 45
  // with 0. kPageRepeat starts every page at 0.
  const size_t start = std::min(total, faults.Has(FaultKind::kPageRepeat)
                                           ? size_t{0}
                                           : static_cast<size_t>((page - 1) * page_size));
  const size_t count = std::min(static_cast<size_t>(page_size), total - start);

  std::string items;
  if (faults.Has(FaultKind::kLengthBomb)) {
    // The length bomb replaces the array with an object claiming length 200000000, while totalCnt
    // stays the real count.
    items = R"({"length":200000000})";
  } else {
    items = "[";
    for (size_t i = 0; i < count; ++i) {
      if (i > 0) items += ',';
      items += CurrentItemJson(ctx, *listing[start + i], faults);
    }
    items += ']';
  }
  std::string json = "{\"data\":" + items + ",\"totalCnt\":" + std::to_string(total) +
                     ",\"page\":" + std::to_string(page) +
                     ",\"pageSize\":" + std::to_string(page_size);
  // hasNext is sent only when more items follow, and never as false.
  if (start + count < total) json += ",\"hasNext\":true";
  json += '}';
  return GatewayAnswer(call, "SUCCESS::调用成功", json);
}

Answer CurrentDetailsAnswer(const SimContext& ctx, const nlohmann::json& data,
                            const GatewayCall& call, const ActiveFaults& faults) {
  // Gone and deleted are checked before the lookup, so they answer for unknown ids too.
  if (faults.Has(FaultKind::kItemGone)) {
    return GatewayAnswer(call, "ERRCODE_QUERY_DETAIL_FAIL::宝贝不存在", "{}");
  }
  if (faults.Has(FaultKind::kItemDeleted)) {
    return GatewayAnswer(call, "FAIL_BIZ_ITEM_DEL_NOT_FOUND::商品已删除", "{}");
  }
  const std::string item_id = MemberText(data, "id");
  const auto listed = FindListedItem(ctx, item_id);
  if (!listed) return GatewayAnswer(call, "FAIL_BIZ_ITEM_NOT_FOUND::宝贝不存在", "{}");
  const Shop& shop = ctx.data.shops[listed->shop_index];
  const int day = ctx.details_day.load();
  const auto growth = ctx.growth.find(item_id);
  const ItemGrowth plan = growth == ctx.growth.end() ? ItemGrowth{} : growth->second;
  // The item as it stands on the clock day; without a plan a default ItemGrowth is used.
  const Item item = ItemOnDay(*listed->item, plan, day);
  // off_shelf_day 0 means never; otherwise the item is off from that day on.
  const bool off_shelf = faults.Has(FaultKind::kItemOffShelf) ||
                         (plan.off_shelf_day != 0 && day >= plan.off_shelf_day);
  const bool priced = !off_shelf && !faults.Has(FaultKind::kItemNoPrice);

  std::string item_json = "{\"itemId\":" + JsonQuoted(item.item_id) +
                          ",\"title\":" + JsonQuoted(FaultTitle(item, faults));
  // Only ids ending in an even digit carry vagueSellCount; here itemId is a quoted string, unlike
  // the list's number.
  if ((item.item_id.back() - '0') % 2 == 0) {
    item_json += ",\"vagueSellCount\":" + JsonQuoted(item.sell_count);
  }
  item_json += "}";
  std::string components = "{";
  // Off shelf drops priceVO and adds a tradeVO with buying disabled. kItemNoPrice alone drops
  // priceVO without a tradeVO.
  if (priced) {
    components += "\"priceVO\":{\"price\":{\"priceText\":" + JsonQuoted(item.price) + "}";
    if (!WithoutPromotion(item)) {
      components += ",\"extraPrice\":{\"priceText\":" + JsonQuoted(item.price_text) + "}";
    }
    components += "},";
  } else if (off_shelf) {
    components += R"("tradeVO":{"buyEnable":false,"hintText":"宝贝已经下架"},)";
  }
  components += "\"titleVO\":{\"salesDesc\":" + JsonQuoted("已售 " + item.sell_count) +
                "},\"rateVO\":{\"totalCount\":" + JsonQuoted(item.rate_count) +
                "},\"deliveryVO\":{\"deliveryFromAddr\":" + JsonQuoted(shop.area) + "}}";
  // sellerId and userId both carry the shop's seller id.
  const std::string seller =
      "{\"sellerId\":" + JsonQuoted(shop.id) + ",\"userId\":" + JsonQuoted(shop.id) +
      ",\"shopId\":" + JsonQuoted(shop.shop_id) + ",\"shopName\":" + JsonQuoted(shop.name) +
      ",\"shopIcon\":" + JsonQuoted(ctx.origin + shop.logo_path) + "}";
  return GatewayAnswer(
      call, "SUCCESS::调用成功",
      "{\"item\":" + item_json + ",\"seller\":" + seller + ",\"componentsVO\":" + components + "}");
}

Answer ShopInfoAnswer(const SimContext& ctx, const nlohmann::json& data, const GatewayCall& call) {
  size_t index = 0;
  const Shop* shop = NamedShop(ctx, data, &index);
  if (shop == nullptr) return GatewayAnswer(call, "FAIL_BIZ_SHOP_NOT_EXIST::店铺不存在", "{}");
  const std::string json =
      "{\"signInfoDTO\":{\"shopName\":" + JsonQuoted(shop->name) +
      ",\"shopLogoUrl\":" + JsonQuoted(ctx.origin + shop->logo_path) + ",\"shopUrl\":" +
      JsonQuoted("//shop" + shop->shop_id + ".taobao.com/?user_number_id=" + shop->id) + "}}";
  return GatewayAnswer(call, "SUCCESS::调用成功", json);
}

Answer PcShopSearch(const SimContext& ctx, const httplib::Request& req) {
  const std::string query = req.has_param("q") ? req.get_param_value("q") : std::string();
  std::vector<const SearchEntry*> found;
  // An empty query finds nothing; otherwise any name containing the query matches.
  if (!query.empty()) {
    for (const SearchEntry& entry : ctx.data.search_entries) {
      if (entry.name.find(query) != std::string::npos) found.push_back(&entry);
    }
  }
  // stable_sort keeps data-set order among equal ranks, then only the first 20 are kept.
  std::stable_sort(found.begin(), found.end(),
                   [](const SearchEntry* a, const SearchEntry* b) { return a->rank < b->rank; });
  if (found.size() > kMaxSearchResults) found.resize(kMaxSearchResults);

  std::string items;
  for (const SearchEntry* e : found) {
    // A decoy's shop id is made from its seller id; it leads to no list.
    const std::string shop_id = e->shop_index >= 0
                                    ? ctx.data.shops[static_cast<size_t>(e->shop_index)].shop_id
                                    : "9" + Md5Hex("decoy:" + e->name).substr(0, 8);
    std::string digits;
    // shopUrl needs digits only: any other character becomes its byte value mod 10, so 'a' (97)
    // becomes '7'.
    for (const char c : shop_id) {
      if (c >= '0' && c <= '9')
        digits += c;
      else
        digits += static_cast<char>('0' + (static_cast<unsigned char>(c) % 10));
    }
    if (!items.empty()) items += ',';
    items += "{\"rawTitle\":" + JsonQuoted(e->name) +
             ",\"title\":" + JsonQuoted(Highlighted(e->name, query)) +
             ",\"nick\":" + JsonQuoted(e->name) + ",\"uid\":" + JsonQuoted(e->id) +
             ",\"shopUrl\":" + JsonQuoted("//shop" + digits + ".taobao.com") +
             ",\"provcity\":" + JsonQuoted(e->area) +
             ",\"shopIcon\":" + JsonQuoted("//" + ctx.host_port + e->logo_path) +
             ",\"totalsold\":" + (e->total_sold.empty() ? std::string("0") : e->total_sold) + "}";
  }
  const std::string json =
      R"({"pageName":"spulist","mods":{"shoplist":{"status":"show","data":{"shopItems":[)" + items +
      "]}}}}";
  Answer a = Jsonp(CallbackName(req, "jsonp1"), json);
  a.content_type = "text/javascript; charset=utf-8";
  return a;
}

Answer LengthBombPcSearch(const httplib::Request& req) {
  // Uses the same callback rule and content type as the real search, with shopItems as an object
  // claiming length 200000000.
  Answer a = Jsonp(CallbackName(req, "jsonp1"),
                   R"({"mods":{"shoplist":{"data":{"shopItems":{"length":200000000}}}}})");
  a.content_type = "text/javascript; charset=utf-8";
  return a;
}

}  // namespace qinghe::sim
