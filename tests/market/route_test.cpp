/*
 * Tests the route layer, which builds marketplace calls from data. It covers built-in routes,
 * template expansion, field paths read from answers, route tables read from routes.json text, and
 * the RouteBook choosing between the spec and current route of each call kind. The spec routes are
 * compared with the hand-written NewArrivalPageData, ItemDetailsData and fixed call descriptions,
 * so both ways must yield the same requests. Route tables lay overrides over the built-in routes
 * and report each rejected entry with its dotted place.
 */
#include "market/route.h"

#include <gtest/gtest.h>

#include "data/json_document.h"
#include "market/answer_fields.h"
#include "market/item_details.h"
#include "market/new_arrivals.h"
#include "market/route_book.h"
#include "market/route_table.h"

namespace qinghe {
namespace {

// The list route uses data on page 1 and next_data afterwards. Each expansion must equal
// NewArrivalPageData byte for byte, including the quote, backslash and spliced-key cases.
TEST(Route, ClassicRoutesSendTheRequestsTheProgramHasAlwaysSent) {
  const Route& list = BuiltInRoute(CallKind::kItemList, RouteName::kSpec);
  const Route& details = BuiltInRoute(CallKind::kItemDetails, RouteName::kSpec);
  struct Case {
    const char* shop;
    int page;
    const char* last_id;
    const char* last_time;
  };
  const Case cases[] = {{"123", 1, "", ""},
                        {"123", 2, "456", "1557206400000"},
                        {"2201'4496", 3, R"(4\5)", "T\"x"},
                        {R"(1","userId":"2)", 5, "9", ""}};
  for (const Case& c : cases) {
    TemplateValues values;
    values.seller_id = c.shop;
    values.page = c.page;
    values.last_id = c.last_id;
    values.last_time = c.last_time;
    EXPECT_EQ(ExpandTemplate(c.page == 1 ? list.data : list.next_data, values),
              NewArrivalPageData(c.shop, c.page, c.last_id, c.last_time))
        << c.shop << " page " << c.page;
    // The shop text is reused as the item id so the details template also meets quotes and
    // backslashes.
    values.item_id = c.shop;
    EXPECT_EQ(ExpandTemplate(details.data, values), ItemDetailsData(c.shop));
  }
  // MakeRouteCall on each spec route must give the same path, jsv, query tail and start marker as
  // the fixed call it mirrors, taking item_details from that call.
  for (const auto& [route, call] :
       {std::pair{&list, kNewArrivalListCall}, std::pair{&details, kItemDetailsCall}}) {
    const RouteCall made = MakeRouteCall(*route, call.item_details);
    const MtopCall view = made.View();
    EXPECT_EQ(view.path, call.path);
    EXPECT_EQ(view.jsv, call.jsv);
    EXPECT_EQ(view.query_tail, call.query_tail);
    EXPECT_EQ(view.start_marker, call.start_marker);
  }
}

TEST(Route, TemplatesKeepValuesAsValues) {
  TemplateValues values;
  values.item_id = R"(6"1\2)";
  values.query = "青禾 a&b";
  values.shop_id = "55";
  values.page = 3;
  // The current details route writes the id twice: once as a JSON string, and once inside
  // exParams, a JSON string holding JSON. The second copy is escaped twice, so the quote in 6"1\2
  // becomes \\\" there.
  EXPECT_EQ(ExpandTemplate(BuiltInRoute(CallKind::kItemDetails, RouteName::kCurrent).data, values),
            R"({"id":"6\"1\\2","detail_v":"3.3.2","exParams":"{\"id\":\"6\\\"1\\\\2\"}"})");
  // The % form percent-encodes UTF-8 bytes, the space (%20) and '&' (%26); the # form writes the
  // number as is, page 3 and shop id 55.
  EXPECT_EQ(ExpandTemplate("q={query%}&p={page#}&s={shopId#}", values),
            "q=%E9%9D%92%E7%A6%BE%20a%26b&p=3&s=55");
  // A number placeholder takes digits only; unknown names are refused.
  EXPECT_FALSE(ExpandTemplate("{itemId#}", values).has_value());
  EXPECT_FALSE(ExpandTemplate("{nope}", values).has_value());
  // CheckTemplate returns an empty text for a good template; JSON object braces are not taken as
  // placeholders, while the bare {page} form gets a problem text.
  EXPECT_EQ(CheckTemplate(R"({"a":{"b":1},"c":{itemId}})"), "");
  EXPECT_NE(CheckTemplate("{page}"), "");
}

// A path uses "." for keys and [n] for array indexes. ">" parses a string value as JSON and goes
// on inside it, and "|after:" and "|before:" cut text. Long integers read back as their exact
// digits.
TEST(Route, FieldPathsReadNestedDocumentsCutsAndLongNumbers) {
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse(
      R"({"data":{"apiStack":[{"value":"{\"price\":{\"p\":\"9.90\"}}"}],"id":6123456789012345,)"
      R"("url":"//shop77.taobao.com/?user_number_id=2201&x=1","empty":""}})"));
  // apiStack[0].value is a string holding JSON; ">" parses it, and price.p then gives 9.90.
  EXPECT_EQ(ReadRoutePath(doc, "data.apiStack[0].value>price.p"), "9.90");
  EXPECT_EQ(ReadRoutePath(doc, "data.id"), "6123456789012345");
  // After "user_number_id=" the text is "2201&x=1"; cutting before "&" leaves 2201.
  EXPECT_EQ(ReadRoutePath(doc, "data.url|after:user_number_id=|before:&"), "2201");
  EXPECT_EQ(ReadRoutePath(doc, "data.url|after://shop|before:."), "77");
  // ReadRouteField tries its paths in order, passing over an empty value and a missing key; an
  // empty list gives an empty text.
  EXPECT_EQ(ReadRouteField(doc, {"data.empty", "data.missing", "data.id"}), "6123456789012345");
  EXPECT_EQ(ReadRouteField(doc, {}), "");
  // JsonOfPage drops leading space and a jsonp callback wrapper, and passes plain JSON through
  // unchanged.
  EXPECT_EQ(JsonOfPage(" jsonp3({\"a\":1})"), "{\"a\":1}");
  EXPECT_EQ(JsonOfPage("{\"a\":1}"), "{\"a\":1}");
}

TEST(RouteTable, OverridesApplyAndEachProblemNamesItsPlace) {
  std::vector<std::string> problems;
  // The override names only api and item_id, so title stays as in the built-in route, and the call
  // path is built from the new api name.
  const RouteTable renamed = ReadRouteTable(
      R"({"current":{"item_list":{"api":"mtop.shop.item.list.v2","fields":{"item_id":"id"}}}})",
      &problems);
  EXPECT_TRUE(problems.empty());
  const Route& list = renamed.Get(CallKind::kItemList, RouteName::kCurrent);
  EXPECT_EQ(list.api, "mtop.shop.item.list.v2");
  EXPECT_EQ(list.Field("item_id"), std::vector<std::string>{"id"});
  EXPECT_EQ(list.Field("title"),
            BuiltInRoute(CallKind::kItemList, RouteName::kCurrent).Field("title"));
  EXPECT_EQ(MakeRouteCall(list, false).path, "/h5/mtop.shop.item.list.v2/1.0/");

  struct Case {
    const char* text;
    const char* problem_starts;
  };
  // Every bad text must yield exactly one problem, starting with "routes.json" and the dotted
  // place of the entry. The cases cover non-object text, unknown names, wrong types, an api with
  // "/", page_size 0, an unknown paging value, a query that fails the template check and a host
  // override.
  const Case cases[] = {
      {"not json", "routes.json 不是有效的 JSON 对象"},
      {"[1]", "routes.json 不是有效的 JSON 对象"},
      {R"({"old":{}})", "routes.json old"},
      {R"({"current":[]})", "routes.json current"},
      {R"({"current":{"item_lists":{}}})", "routes.json current.item_lists"},
      {R"({"current":{"item_list":{"api":7}}})", "routes.json current.item_list.api"},
      {R"({"current":{"item_list":{"api":"a/b"}}})", "routes.json current.item_list.api"},
      {R"({"current":{"item_list":{"page_size":0}}})", "routes.json current.item_list.page_size"},
      {R"({"current":{"item_list":{"paging":"pages"}}})", "routes.json current.item_list.paging"},
      {R"({"current":{"item_list":{"colour":"red"}}})", "routes.json current.item_list.colour"},
      {R"({"current":{"item_list":{"fields":{"item_id":[1]}}}})",
       "routes.json current.item_list.fields.item_id"},
      {R"({"spec":{"shop_search":{"query":"q={name}"}}})", "routes.json spec.shop_search.query"},
      {R"({"spec":{"shop_search":{"host":"evil"}}})", "routes.json spec.shop_search.host"},
  };
  for (const Case& c : cases) {
    problems.clear();
    const RouteTable table = ReadRouteTable(c.text, &problems);
    ASSERT_EQ(problems.size(), 1u) << c.text;
    EXPECT_TRUE(problems[0].starts_with(c.problem_starts)) << c.text << " -> " << problems[0];
    // The route stays built-in.
    EXPECT_EQ(table.Get(CallKind::kItemList, RouteName::kCurrent).api,
              BuiltInRoute(CallKind::kItemList, RouteName::kCurrent).api);
    EXPECT_EQ(table.Get(CallKind::kShopSearch, RouteName::kSpec).query,
              BuiltInRoute(CallKind::kShopSearch, RouteName::kSpec).query);
  }
}

// A default book starts every kind on spec. Retiring spec for one kind switches it to current and
// reports kSwitched once. Retiring current reports kNoSwitch, and other kinds keep spec.
TEST(RouteBook, SwitchesAKindOncePerRunAndOnlyInAutoMode) {
  RouteBook book;
  EXPECT_EQ(book.Chosen(CallKind::kItemList, nullptr), RouteName::kSpec);
  EXPECT_EQ(book.AfterRetired(CallKind::kItemList, RouteName::kSpec, nullptr),
            RouteBook::Retired::kSwitched);
  EXPECT_EQ(book.Chosen(CallKind::kItemList, nullptr), RouteName::kCurrent);
  // A call still on the old route learns of the switch without a second one.
  EXPECT_EQ(book.AfterRetired(CallKind::kItemList, RouteName::kSpec, nullptr),
            RouteBook::Retired::kSwitchedAlready);
  EXPECT_EQ(book.AfterRetired(CallKind::kItemList, RouteName::kCurrent, nullptr),
            RouteBook::Retired::kNoSwitch);
  EXPECT_EQ(book.Chosen(CallKind::kItemDetails, nullptr), RouteName::kSpec);

  // A book fixed to spec reports kNoSwitch and keeps choosing spec.
  RouteBook fixed(RouteMode::kSpec);
  EXPECT_EQ(fixed.AfterRetired(CallKind::kItemList, RouteName::kSpec, nullptr),
            RouteBook::Retired::kNoSwitch);
  EXPECT_EQ(fixed.Chosen(CallKind::kItemList, nullptr), RouteName::kSpec);
}

}  // namespace
}  // namespace qinghe
