/*
 * Defines the two built-in route sets, classic and current, for each call kind as plain data, and
 * turns routes into gateway call texts and filled-in templates. BuiltIns builds a four-by-two
 * table once, with rows in CallKind order and columns in RouteName order. BuiltInRoute and
 * RouteFieldNames index that table directly. MakeRouteCall derives a gateway call's path, query
 * tail and answer marker from a route's api, version, query and callback. ExpandTemplate and
 * CheckTemplate both walk templates through WalkTemplate, so they recognise exactly the same
 * placeholder syntax.
 */
#include "market/route.h"

#include <cctype>
#include <utility>

#include "base/json_quote.h"
#include "base/text_helpers.h"

namespace qinghe {
namespace {

using Fields = std::map<std::string, std::vector<std::string>>;

// A page call with no api, so IsGateway is false and charset stays the default gbk. shop_id lists
// no paths, so it reads empty. seller_id is the text of the medal link after its last "userid=".
Route ClassicSearch() {
  Route r;
  r.host = "shop_search";
  r.path = "/shop/shopsearch/search_page_json.do";
  r.query = "isb=&sort=default&q={query%}&_input_charset=utf-8";
  r.rows = "listItem";
  r.fields = Fields{{"name", {"shop.name"}},
                    {"area", {"area"}},
                    {"logo", {"shop.logo"}},
                    {"total_sold", {"shop.totalSold"}},
                    {"seller_id", {"medal.ajaxurl|after:userid="}},
                    {"shop_id", {}}};
  r.html_text = true;
  return r;
}

// shop_id is cut from shopUrl after the last "//shop" and before the next ".", so "//shop123.x"
// gives "123". The utf-8 charset replaces the gbk default.
Route CurrentSearch() {
  Route r;
  r.host = "shop_search_pc";
  r.path = "/search";
  r.query = "data-key=s&data-value=0&ajax=true&callback=jsonp1&q={query%}&search_type=shop";
  r.rows = "mods.shoplist.data.shopItems";
  r.charset = "utf-8";
  r.fields = Fields{{"name", {"rawTitle"}}, {"area", {"provcity"}},
                    {"logo", {"shopIcon"}}, {"total_sold", {"totalsold"}},
                    {"seller_id", {"uid"}}, {"shop_id", {"shopUrl|after://shop|before:."}}};
  return r;
}

// A call of today's signed gateway: all are asked alike, but for the API and its data.
Route TodaysCall(std::string api) {
  Route r;
  r.api = std::move(api);
  r.version = "1.0";
  r.jsv = "jsv=2.7.2";
  r.query = "type=jsonp&dataType=jsonp";
  r.callback = "mtopjsonp1";
  return r;
}

// The classic set has no call of its own for a shop named by a link; both sets use today's.
Route ShopInfo() {
  Route r = TodaysCall("mtop.taobao.shop.simple.fetch");
  r.data = R"({"shopId":{shopId},"sellerId":{sellerId}})";
  // seller_id tries the user_number_id= path first, and user_id= only when the first comes out
  // empty. area lists no paths, so it always reads empty.
  r.fields = Fields{{"name", {"data.signInfoDTO.shopName"}},
                    {"logo", {"data.signInfoDTO.shopLogoUrl"}},
                    {"seller_id",
                     {"data.signInfoDTO.shopUrl|after:user_number_id=|before:&",
                      "data.signInfoDTO.shopUrl|after:user_id=|before:&"}},
                    {"shop_id", {"data.signInfoDTO.shopUrl|after://shop|before:."}},
                    {"area", {}}};
  return r;
}

// Cursor paging: page one sends data, and later pages send next_data with the last item's id and
// time as JSON strings and the page as a number. Each row holds two items, under firstItem and
// secondItem.
Route ClassicList() {
  Route r;
  r.api = "mtop.shop.newarrival.list.get";
  r.version = "1.1";
  r.jsv = "jsv=2.4.5";
  r.query = "type=jsonp&H5Request=true&preventFallback=true&dataType=jsonp";
  r.callback = "mtopjsonp1";
  r.data =
      R"({"direction":1,"userId":{sellerId},"pageSize":30,"needPreNew":true,"id":0,"curPage":1})";
  r.next_data =
      R"({"direction":1,"userId":{sellerId},"pageSize":30,"needPreNew":true,"id":{lastId},"curPage":{page#},"timestamp":{lastTime}})";
  r.rows = "data.list";
  r.sides = {"firstItem", "secondItem"};
  r.fields = Fields{{"item_id", {"itemId"}}, {"title", {"title"}}, {"picture", {"itemPic"}},
                    {"price", {"price"}},    {"time", {"time"}},   {"price_encoded", {}},
                    {"has_next", {}},        {"total", {}}};
  r.paging = std::string(kPagingCursor);
  return r;
}

// time has no path; it holds the first_seen marker, so an item's time is the moment it was first
// seen. Has_next paging with totalCnt 75 reads pages 1 to 3, because 3 × 30 = 90 reaches 75.
Route CurrentList() {
  Route r = TodaysCall("mtop.taobao.shop.simple.item.fetch");
  r.data =
      R"({"shopId":{shopId},"sellerId":{sellerId},"page":{page#},"pageSize":30,"orderType":"first_new","sortType":"","catId":0,"keyword":"","filterType":""})";
  r.rows = "data.data";
  r.fields = Fields{{"item_id", {"itemId"}},
                    {"title", {"title"}},
                    {"picture", {"image"}},
                    {"price", {"discountPrice"}},
                    {"time", {std::string(kTimeFirstSeen)}},
                    {"price_encoded", {"priceEncoded"}},
                    {"has_next", {"data.hasNext"}},
                    {"total", {"data.totalCnt"}}};
  r.paging = std::string(kPagingHasNext);
  return r;
}

Route ClassicDetails() {
  Route r;
  r.api = "mtop.taobao.detail.getdetail";
  r.version = "6.0";
  r.jsv = "jsv=2.4.8";
  r.query = "dataType=jsonp&ttid=2017%40taobao_h5_6.6.0&AntiCreep=true&type=jsonp";
  r.callback = "mtopjsonp3";
  r.data = R"({"itemNumId":{itemId}})";
  // The ">" paths parse the text at apiStack[0].value as JSON before reading on. off_shelf_text
  // takes that whole text unparsed.
  r.fields = Fields{{"price_text", {"data.apiStack[0].value>price.transmitPrice.priceText"}},
                    {"sales", {"data.apiStack[0].value>item.vagueSellCount"}},
                    {"reviews", {"data.rate.totalCount"}},
                    {"favourites", {"data.item.favcount"}},
                    {"off_shelf_text", {"data.apiStack[0].value"}},
                    {"title", {"data.item.title"}},
                    {"seller_id", {"data.seller.userId"}},
                    {"shop_id", {}},
                    {"shop_name", {"data.seller.shopName"}},
                    {"logo", {}},
                    {"area", {}}};
  return r;
}

Route CurrentDetails() {
  Route r = TodaysCall("mtop.taobao.pcdetail.data.get");
  // exParams is a JSON string that holds JSON. With item id 42, {itemId~} writes \"42\", so
  // exParams decodes to {"id":"42"}.
  r.data = R"({"id":{itemId},"detail_v":"3.3.2","exParams":"{\"id\":{itemId~}}"})";
  r.fields = Fields{{"price_text",
                     {"data.componentsVO.priceVO.extraPrice.priceText",
                      "data.componentsVO.priceVO.price.priceText"}},
                    {"sales", {"data.item.vagueSellCount", "data.componentsVO.titleVO.salesDesc"}},
                    {"reviews", {"data.componentsVO.rateVO.totalCount"}},
                    {"favourites", {}},
                    {"off_shelf_text", {"data.componentsVO.tradeVO.hintText"}},
                    {"title", {"data.item.title"}},
                    {"seller_id", {"data.seller.sellerId", "data.seller.userId"}},
                    {"shop_id", {"data.seller.shopId"}},
                    {"shop_name", {"data.seller.shopName"}},
                    {"logo", {"data.seller.shopIcon"}},
                    {"area", {"data.componentsVO.deliveryVO.deliveryFromAddr"}}};
  return r;
}

// The table is built on first use. BuiltInRoute turns the CallKind straight into a row index, so
// the row order must match the enum order; column 0 is spec and column 1 is current.
const std::array<std::array<Route, 2>, 4>& BuiltIns() {
  static const std::array<std::array<Route, 2>, 4> routes = {{
      {ClassicSearch(), CurrentSearch()},
      {ShopInfo(), ShopInfo()},
      {ClassicList(), CurrentList()},
      {ClassicDetails(), CurrentDetails()},
  }};
  return routes;
}

// fields is a std::map, so the names come out in sorted order, not in the order the routes list
// them.
std::vector<std::string> KeysOf(const Route& route) {
  std::vector<std::string> keys;
  for (const auto& [name, paths] : route.fields) keys.push_back(name);
  return keys;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// An empty text is false, so a {name#} placeholder with an empty value makes the expansion fail.
// Signs and decimal points are rejected too.
bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Only ASCII letters count, so "{shop_id}" ends its name at "_" and is copied as literal text.
bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// page is missing here because it is an int; both callers treat it separately. The pointer points
// into `values`.
const std::string* ValueNamed(std::string_view name, const TemplateValues& values) {
  if (name == "query") return &values.query;
  if (name == "shopId") return &values.shop_id;
  if (name == "sellerId") return &values.seller_id;
  if (name == "itemId") return &values.item_id;
  if (name == "lastId") return &values.last_id;
  if (name == "lastTime") return &values.last_time;
  return nullptr;
}

// Walks the template: literal text and placeholders; `placeholder` gets the name and its mark
// (one of "#~%" or 0) and gives false to stop.
template <typename Literal, typename Placeholder>
bool WalkTemplate(std::string_view text, Literal literal, Placeholder placeholder) {
  // For {"id":{itemId#}}, the first "{" is followed by a quote, so it is copied and the scan goes
  // on. The next one yields the literal "id": and then placeholder("itemId", '#'), and the final
  // "}" is copied as text.
  size_t i = 0;
  while (i < text.size()) {
    const size_t open = text.find('{', i);
    if (open == std::string_view::npos) {
      literal(text.substr(i));
      break;
    }
    size_t end = open + 1;
    while (end < text.size() && IsNameChar(text[end])) ++end;
    char mark = 0;
    if (end < text.size() && (text[end] == '#' || text[end] == '~' || text[end] == '%')) {
      mark = text[end];
      ++end;
    }
    // Only the "{" itself is copied here. Scanning resumes right after it, so any letters read as
    // a possible name are copied as part of the next literal.
    if (end == open + 1 || end >= text.size() || text[end] != '}') {
      // Not a placeholder (JSON's own braces): copied as it is.
      literal(text.substr(i, open + 1 - i));
      i = open + 1;
      continue;
    }
    literal(text.substr(i, open - i));
    // The name passed on leaves out the mark character.
    if (!placeholder(text.substr(open + 1, end - open - 1 - (mark != 0 ? 1 : 0)), mark)) {
      return false;
    }
    i = end + 1;
  }
  return true;
}

}  // namespace

std::string_view CallKindName(CallKind kind) {
  switch (kind) {
    case CallKind::kShopSearch:
      return "shop_search";
    case CallKind::kShopByLink:
      return "shop_by_link";
    case CallKind::kItemList:
      return "item_list";
    case CallKind::kItemDetails:
      return "item_details";
  }
  // Reached only for a value outside the four enumerators.
  return "";
}

// The inverse of CallKindName, found by searching kCallKinds in order; an unknown name gives
// nullopt.
std::optional<CallKind> CallKindNamed(std::string_view name) {
  for (const CallKind kind : kCallKinds) {
    if (CallKindName(kind) == name) return kind;
  }
  return std::nullopt;
}

std::string_view RouteNameText(RouteName name) {
  // Any value other than kSpec is reported as "current".
  return name == RouteName::kSpec ? "spec" : "current";
}

std::optional<RouteName> RouteNamed(std::string_view text) {
  if (text == "spec") return RouteName::kSpec;
  if (text == "current") return RouteName::kCurrent;
  return std::nullopt;
}

// A missing name returns a shared static empty list, so the reference stays valid. An empty list
// means the field is not read.
const std::vector<std::string>& Route::Field(std::string_view name) const {
  static const std::vector<std::string> kNone;
  const auto it = fields.find(std::string(name));
  return it == fields.end() ? kNone : it->second;
}

const Route& BuiltInRoute(CallKind kind, RouteName name) {
  return BuiltIns()[static_cast<size_t>(kind)][name == RouteName::kSpec ? 0 : 1];
}

// The names come from the spec column only and are built once, on the first call.
const std::vector<std::string>& RouteFieldNames(CallKind kind) {
  static const std::array<std::vector<std::string>, 4> names = {
      KeysOf(BuiltInRoute(CallKind::kShopSearch, RouteName::kSpec)),
      KeysOf(BuiltInRoute(CallKind::kShopByLink, RouteName::kSpec)),
      KeysOf(BuiltInRoute(CallKind::kItemList, RouteName::kSpec)),
      KeysOf(BuiltInRoute(CallKind::kItemDetails, RouteName::kSpec)),
  };
  return names[static_cast<size_t>(kind)];
}

MtopCall RouteCall::View() const {
  MtopCall call{path, jsv, query_tail, start_marker};
  call.item_details = item_details;
  return call;
}

// For ClassicList this gives the path "/h5/mtop.shop.newarrival.list.get/1.1/" and the marker
// "mtopjsonp1(". The tail ends in "&data=" so that the encoded data goes last. Only the path is
// lower-cased; the api inside the query keeps its case.
RouteCall MakeRouteCall(const Route& route, bool item_details) {
  RouteCall call;
  call.path = "/h5/" + Lower(route.api) + "/" + route.version + "/";
  call.jsv = route.jsv;
  call.query_tail = "&api=" + route.api + "&v=" + route.version;
  // An empty query adds no stray "&".
  if (!route.query.empty()) call.query_tail += "&" + route.query;
  call.query_tail += "&callback=" + route.callback + "&data=";
  call.start_marker = route.callback + "(";
  call.item_details = item_details;
  return call;
}

// "{page}" without "#" fails. On any failure the partly built output is dropped and nullopt is
// returned.
std::optional<std::string> ExpandTemplate(std::string_view text, const TemplateValues& values) {
  std::string out;
  out.reserve(text.size() + 64);
  const bool ok = WalkTemplate(
      text, [&](std::string_view piece) { out.append(piece); },
      [&](std::string_view name, char mark) {
        if (name == "page") {
          if (mark != '#') return false;
          out += std::to_string(values.page);
          return true;
        }
        const std::string* value = ValueNamed(name, values);
        if (value == nullptr) return false;
        switch (mark) {
          case '#':
            if (!AllDigits(*value)) return false;
            out += *value;
            return true;
          case '~': {
            const std::string inner = JsonQuoted(*value);
            const std::string outer = JsonQuoted(inner);
            // JSON-quoting twice escapes the inner quotes. Dropping the outer pair of quotes
            // leaves text that can sit inside an enclosing JSON string.
            out.append(outer, 1, outer.size() - 2);
            return true;
          }
          case '%':
            out += UrlEncode(*value, /*keep_unreserved=*/true, /*utf8=*/true);
            return true;
          default:
            out += JsonQuoted(*value);
            return true;
        }
      });
  if (!ok) return std::nullopt;
  return out;
}

// Checks only names and marks, against empty values, so "{shopId#}" passes here even though an
// empty or non-digit shop id later fails in ExpandTemplate. Only the first unknown placeholder is
// reported.
std::string CheckTemplate(std::string_view text) {
  std::string problem;
  WalkTemplate(
      text, [](std::string_view) {},
      [&](std::string_view name, char mark) {
        if (name == "page" ? mark == '#' : ValueNamed(name, TemplateValues{}) != nullptr) {
          return true;
        }
        problem =
            "未知的占位符 {" + std::string(name) + (mark != 0 ? std::string(1, mark) : "") + "}";
        return false;
      });
  return problem;
}

}  // namespace qinghe
