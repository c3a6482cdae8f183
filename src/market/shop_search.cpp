#include "market/shop_search.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "base/date_time.h"
#include "base/text_helpers.h"
#include "data/json_document.h"
#include "data/text_codec.h"
#include "market/answer_fields.h"
#include "market/route.h"
#include "market/routed_call.h"
#include "ports/worker_events.h"
#include "store/store.h"
#include "web/http_api_request.h"
#include "web/picture_get.h"
#include "web/session.h"

namespace qinghe {
namespace {

constexpr std::string_view kAddedLog = "]已监控";
constexpr std::string_view kNotAddedLog = "]添加失败 或已在监控队列";
constexpr std::string_view kNoShopForLink = "]无法添加：找不到链接所指的店铺";
constexpr std::string_view kBadLinkLog = "]无法添加：";

// A shop found by a search or a link, as it is stored.
struct FoundShop {
  std::string name;
  std::string area;
  std::string total_sold;
  std::string seller_id;
  std::string shop_id;
  std::string logo;
};

// A protocol-relative address ("//host/...") gets the scheme of the origin it came from.
std::string WithScheme(std::string address, std::string_view origin) {
  if (!address.starts_with("//")) return address;
  const size_t colon = origin.find("://");
  return std::string(colon == std::string_view::npos ? "https:" : origin.substr(0, colon + 1)) +
         address;
}

// The text of a route field at `base`, its HTML character references resolved on routes that
// carry them.
std::string ReadText(const JsonDocument& doc, const Route& route, std::string_view field,
                     const std::string& base, TextCodec& codec) {
  std::string raw = ReadRouteField(doc, route.Field(field), base);
  if (!route.html_text || raw.find('&') == std::string::npos) return raw;
  codec.DecodeText(raw);
  return codec.GetText();
}

// Stores the shop, fetches its logo and shows its row; false when the store refuses it (the
// shop is there already) or the stop was requested.
bool StoreFoundShop(const MarketContext& context, const FoundShop& shop) {
  if (context.stop.stop_requested()) return false;
  const std::string area = shop.area.empty() ? "未知" : shop.area;
  if (!context.db->InsertShop(shop.name, area, shop.total_sold, shop.seller_id, shop.logo,
                              FullTimestamp(context.clock->Now()))) {
    return false;
  }
  if (!shop.shop_id.empty()) context.db->SetShopMarketId(shop.seller_id, shop.shop_id);

  PictureGetOptions picture_options;
  picture_options.stop = context.stop;
  picture_options.extra_ca_file = context.extra_ca_file;
  picture_options.transport = context.picture_transport;
  const std::string picture = PictureGet(shop.logo, picture_options);
  if (context.stop.stop_requested()) return false;

  ShopListRow row;
  row.name = shop.name;
  row.area = area;
  row.total_sold = shop.total_sold;
  row.id = shop.seller_id;
  row.logo = shop.logo;
  row.auto_update = "是";
  row.added_time = FullTimestamp(context.clock->Now());
  ReportMarketEvent(context, ShopAdded{std::move(row), picture});
  WriteMarketLog(context, "[" + shop.name + std::string(kAddedLog));
  return true;
}

struct SearchPage {
  bool retired = false;
  std::string text;
};

SearchPage AskSearchPage(const MarketContext& context, const Route& route, std::string_view name) {
  TemplateValues values;
  values.query = std::string(name);
  const std::optional<std::string> query = ExpandTemplate(route.query, values);
  HttpApiParams params;
  params.url = context.endpoints.Origin(route.host) + route.path +
               (query && !query->empty() ? "?" + *query : std::string());
  params.method = HttpMethod::kGet;
  params.timeout_seconds = context.timeout_seconds;
  params.stop = context.stop;
  params.extra_ca_file = context.extra_ca_file;
  params.transport = context.transport;
  params.user_agent = context.endpoints.user_agent;
  // The session overload sends the login only where it may travel (never over plain http to
  // another machine) and takes back only the cookies meant for it.
  const HttpApiResult answer = HttpApiRequest(std::move(params), *context.session);
  const bool gone = answer.status_text.starts_with("404") || answer.status_text.starts_with("410");
  // A UTF-8 page is taken as it came; the transport reads an undeclared page as GBK.
  return {gone, route.charset == "utf-8" ? answer.body : answer.text};
}

}  // namespace

std::string ShopSearchUrl(std::string_view shop_search_origin, std::string_view name) {
  return std::string(shop_search_origin) +
         "/shop/shopsearch/search_page_json.do?isb=&sort=default&q=" +
         UrlEncode(name, /*keep_unreserved=*/true, /*utf8=*/true) + "&_input_charset=utf-8";
}

namespace {

// True when the store holds a shop with this seller id.
bool SellerMonitored(const MarketContext& context, std::string_view seller_id) {
  return !seller_id.empty() && context.db->ShopAutoUpdate(seller_id).has_value();
}

// The shops a search for `name` answers, in its order, as they would be stored; a retired
// search moves to the other route once and asks again there. Empty when the stop was requested.
std::vector<FoundShop> SearchShops(const MarketContext& context, std::string_view name) {
  RouteName route_name = ChosenRoute(context, CallKind::kShopSearch);
  SearchPage page =
      AskSearchPage(context, RouteFor(context, CallKind::kShopSearch, route_name), name);
  if (context.stop.stop_requested()) return {};
  if (page.retired && context.routes != nullptr &&
      MoveOnFromRetired(context, CallKind::kShopSearch, route_name, "[" + std::string(name) + "]",
                        {})) {
    route_name = OtherRoute(route_name);
    page = AskSearchPage(context, RouteFor(context, CallKind::kShopSearch, route_name), name);
    if (context.stop.stop_requested()) return {};
  }
  const Route& route = RouteFor(context, CallKind::kShopSearch, route_name);
  const std::string origin = context.endpoints.Origin(route.host);

  TextCodec codec;
  codec.Init();
  JsonDocument doc;
  doc.Parse(JsonOfPage(page.text));
  // Bounded by the elements really there: an object claiming a huge "length" is no list.
  const int candidates = doc.GetCountPresent(route.rows);
  std::vector<FoundShop> shops;
  shops.reserve(static_cast<std::size_t>(std::max(candidates, 0)));
  for (int k = 0; k < candidates; ++k) {
    const std::string base = route.rows + "[" + std::to_string(k) + "]";
    FoundShop shop;
    shop.area = ReadText(doc, route, "area", base, codec);
    shop.name = ReadText(doc, route, "name", base, codec);
    shop.logo = WithScheme(ReadText(doc, route, "logo", base, codec), origin);
    shop.total_sold = ReadText(doc, route, "total_sold", base, codec);
    shop.seller_id = ReadText(doc, route, "seller_id", base, codec);
    shop.shop_id = ReadText(doc, route, "shop_id", base, codec);
    shops.push_back(std::move(shop));
  }
  return shops;
}

AddLineOutcome AddByName(const MarketContext& context, std::string_view name) {
  if (context.stop.stop_requested()) return {};
  const std::vector<FoundShop> shops = SearchShops(context, name);
  if (context.stop.stop_requested()) return {};
  AddLineOutcome outcome;
  for (const FoundShop& shop : shops) {
    if (outcome.result == AddLineResult::kAdded) break;
    if (context.stop.stop_requested()) return {};
    if (shop.name != name) continue;
    if (shop.seller_id.empty()) continue;
    if (StoreFoundShop(context, shop)) {
      outcome = {AddLineResult::kAdded, shop.seller_id, shop.name};
    } else if (SellerMonitored(context, shop.seller_id)) {
      // The store refused the row because the shop is there already.
      outcome = {AddLineResult::kAlreadyMonitored, shop.seller_id, shop.name};
    }
    if (context.stop.stop_requested()) return {};
  }
  if (outcome.result != AddLineResult::kAdded) {
    WriteMarketLog(context, "[" + std::string(name) + std::string(kNotAddedLog));
  }
  return outcome;
}

}  // namespace

bool AddShopByName(const MarketContext& context, std::string_view name) {
  return AddByName(context, name).result == AddLineResult::kAdded;
}

namespace {

// The shop-info call for a shop id or seller id; fills what it gives. False when the call
// failed or named no shop.
bool AskShopInfo(const MarketContext& context, std::string_view log_prefix, FoundShop& shop) {
  const RoutedResult info = RoutedMtopGet(
      context, CallKind::kShopByLink,
      [&](const Route& route, RouteName) {
        TemplateValues values;
        values.shop_id = shop.shop_id;
        values.seller_id = shop.seller_id;
        return ExpandTemplate(route.data, values);
      },
      log_prefix);
  if (!info.result.ok()) return false;
  const Route& route = RouteFor(context, CallKind::kShopByLink, info.route);
  const JsonDocument& doc = info.result.answer;
  auto fill = [&](std::string& target, std::string_view field) {
    if (target.empty()) target = ReadRouteField(doc, route.Field(field));
  };
  fill(shop.name, "name");
  fill(shop.seller_id, "seller_id");
  fill(shop.shop_id, "shop_id");
  fill(shop.area, "area");
  if (shop.logo.empty()) {
    shop.logo = WithScheme(ReadRouteField(doc, route.Field("logo")), context.endpoints.h5_api);
  }
  return !shop.name.empty() && !shop.seller_id.empty();
}

// The shop-info call names no area (nor do the classic item details); the shop search by the
// shop's name does, on the row of the same seller (a shop of the same name elsewhere is another
// shop). Left empty when the search finds no such row.
void AskShopArea(const MarketContext& context, FoundShop& shop) {
  if (!shop.area.empty() || shop.name.empty() || context.stop.stop_requested()) return;
  for (const FoundShop& found : SearchShops(context, shop.name)) {
    if (found.seller_id == shop.seller_id && !found.area.empty()) {
      shop.area = found.area;
      return;
    }
  }
}

// The item details' seller for an item id; then the shop-info call for what they leave out.
bool AskItemShop(const MarketContext& context, std::string_view item_id, FoundShop& shop) {
  const RoutedResult details = RoutedMtopGet(
      context, CallKind::kItemDetails,
      [&](const Route& route, RouteName) {
        TemplateValues values;
        values.item_id = std::string(item_id);
        return ExpandTemplate(route.data, values);
      },
      item_id);
  if (!details.result.ok()) return false;
  const Route& route = RouteFor(context, CallKind::kItemDetails, details.route);
  const JsonDocument& doc = details.result.answer;
  shop.seller_id = ReadRouteField(doc, route.Field("seller_id"));
  shop.shop_id = ReadRouteField(doc, route.Field("shop_id"));
  shop.name = ReadRouteField(doc, route.Field("shop_name"));
  shop.area = ReadRouteField(doc, route.Field("area"));
  shop.logo = WithScheme(ReadRouteField(doc, route.Field("logo")), context.endpoints.h5_api);
  if (shop.seller_id.empty() && shop.shop_id.empty()) return false;
  if (!shop.name.empty() && !shop.logo.empty() && !shop.seller_id.empty()) return true;
  if (context.stop.stop_requested()) return false;
  return AskShopInfo(context, item_id, shop);
}

}  // namespace

bool AddShopByLine(const MarketContext& context, std::string_view line) {
  return AddShopFromLine(context, line).result == AddLineResult::kAdded;
}

AddLineOutcome AddShopFromLine(const MarketContext& context, std::string_view line) {
  const ShopInput input = ParseShopInput(line);
  if (input.kind == ShopInputKind::kName || input.kind == ShopInputKind::kEmpty) {
    return AddByName(context, input.text);
  }
  if (context.stop.stop_requested()) return {};
  const std::string prefix = "[" + input.text;
  if (input.kind == ShopInputKind::kBadLink) {
    WriteMarketLog(context, prefix + std::string(kNotAddedLog));
    WriteMarketLog(context, prefix + std::string(kBadLinkLog) + input.reason);
    return {};
  }
  FoundShop shop;
  bool found = false;
  if (input.kind == ShopInputKind::kItemLink) {
    found = AskItemShop(context, input.item_id, shop);
  } else {
    shop.shop_id = input.shop_id;
    shop.seller_id = input.seller_id;
    found = AskShopInfo(context, input.text, shop);
  }
  if (context.stop.stop_requested()) return {};
  // A link reaches the shop by its ids, so a shop renamed since it was added is still the
  // monitored one: a second row with the same seller id would walk the shop twice.
  if (found && SellerMonitored(context, shop.seller_id)) {
    WriteMarketLog(context, prefix + std::string(kNotAddedLog));
    return {AddLineResult::kAlreadyMonitored, shop.seller_id, shop.name};
  }
  if (found) AskShopArea(context, shop);
  if (found && StoreFoundShop(context, shop))
    return {AddLineResult::kAdded, shop.seller_id, shop.name};
  if (context.stop.stop_requested()) return {};
  WriteMarketLog(context, prefix + std::string(kNotAddedLog));
  if (!found) WriteMarketLog(context, prefix + std::string(kNoShopForLink));
  return {};
}

}  // namespace qinghe
