#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "market/mtop_call.h"

namespace qinghe {

// The kinds of question the program asks the marketplace. Each is answered through a route.
enum class CallKind { kShopSearch, kShopByLink, kItemList, kItemDetails };

inline constexpr std::array<CallKind, 4> kCallKinds = {CallKind::kShopSearch, CallKind::kShopByLink,
                                                       CallKind::kItemList, CallKind::kItemDetails};

// "shop_search", "shop_by_link", "item_list", "item_details": the kind's name in routes.json and
// in the settings key that remembers its route.
std::string_view CallKindName(CallKind kind);
std::optional<CallKind> CallKindNamed(std::string_view name);

// The two built-in route sets: "spec", the classic calls (the mobile search page,
// newarrival.list and detail 6.0), and "current", the marketplace's calls of today (the PC
// search page, shop.simple.item.fetch, pcdetail.data.get, shop.simple.fetch).
enum class RouteName { kSpec, kCurrent };
std::string_view RouteNameText(RouteName name);
std::optional<RouteName> RouteNamed(std::string_view text);
constexpr RouteName OtherRoute(RouteName name) {
  return name == RouteName::kSpec ? RouteName::kCurrent : RouteName::kSpec;
}

// How a list is paged.
//  - "cursor": the next page continues after the last item read (next_data); the walk ends at a
//    page without items or a page repeating an item already read.
//  - "has_next": pages are numbered; the walk ends when the answer's has_next field is not
//    true or page * page_size reaches its total field.
//  - "none": one answer only.
inline constexpr std::string_view kPagingCursor = "cursor";
inline constexpr std::string_view kPagingHasNext = "has_next";
inline constexpr std::string_view kPagingNone = "none";

// An item's time read from the answer's "time" field, or the moment the program first saw it.
inline constexpr std::string_view kTimeFirstSeen = "first_seen";

// One call, as data. A gateway call (api set) goes to the H5 API host as
//   /h5/<api lower-cased>/<version>/?<jsv>&appKey=..&t=..&sign=..&api=<api>&v=<version>
//   [&<query>]&callback=<callback>&data=<data>
// and is signed; a page call (api empty) goes to `host` + `path` + "?" + query. Templates
// (data, next_data, query) hold placeholders in braces: {name} writes the value as a JSON
// string, {name#} as a number (digits only), {name~} as a JSON string's content inside another
// JSON string, {name%} percent-encoded for a URL. Names: query, shopId, sellerId, itemId,
// page, lastId, lastTime.
//
// Answer fields are read through paths into the answer: "a.b[0].c"; "x>y" reads the text at x
// as a JSON document and goes on with y inside it; a trailing "|after:T" keeps the text after
// the last T, "|before:T" the text before the first T. Each field lists paths tried in order;
// the first non-empty value wins.
struct Route {
  std::string
      host;  // page calls: "shop_search", "shop_search_pc" or "h5_api" (an Endpoints origin)
  std::string path;  // page calls
  std::string api;   // gateway calls
  std::string version;
  std::string jsv;
  std::string query;
  std::string callback;
  std::string data;
  std::string next_data;           // cursor paging: the data of pages after the first
  std::string rows;                // list answers: the array of rows
  std::vector<std::string> sides;  // members of a row that hold one item each; empty: the row
  std::map<std::string, std::vector<std::string>> fields;
  std::string paging = std::string(kPagingNone);
  int page_size = 30;
  bool html_text = false;  // answer texts hold HTML character references to resolve
  // Page calls: how the page is encoded when it does not say so itself: "gbk" (read as the
  // classic search page is) or "utf-8".
  std::string charset = "gbk";

  bool IsGateway() const { return !api.empty(); }
  const std::vector<std::string>& Field(std::string_view name) const;
};

// The built-in route of a kind.
const Route& BuiltInRoute(CallKind kind, RouteName name);

// The field names a kind's route reads (routes.json may set only these).
const std::vector<std::string>& RouteFieldNames(CallKind kind);

// A route's gateway call with its texts owned, and the MtopCall view of it.
struct RouteCall {
  std::string path;
  std::string jsv;
  std::string query_tail;
  std::string start_marker;
  bool item_details = false;
  MtopCall View() const;
};
RouteCall MakeRouteCall(const Route& route, bool item_details);

// Values a template may name.
struct TemplateValues {
  std::string query;
  std::string shop_id;
  std::string seller_id;
  std::string item_id;
  std::string last_id;
  std::string last_time;
  int page = 1;
};

// The template with its placeholders filled; nullopt when it names an unknown placeholder or a
// {name#} value is not digits.
std::optional<std::string> ExpandTemplate(std::string_view text, const TemplateValues& values);

// Empty when the template is well formed, else what is wrong with it.
std::string CheckTemplate(std::string_view text);

}  // namespace qinghe
