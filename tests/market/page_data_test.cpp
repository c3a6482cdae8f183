/*
 * Checks that NewArrivalPageData writes the list request's data text exactly. Page 1 sends id 0
 * and no timestamp; later pages send the previous page's last id and time as strings. Texts are
 * JSON-escaped rather than spliced, and the test also checks ItemDetailsData's single-field text.
 */
#include <gtest/gtest.h>

#include "market/item_details.h"
#include "market/new_arrivals.h"

namespace qinghe {
namespace {

TEST(NewArrivalPageData, WritesTheExactRequestTexts) {
  struct Case {
    const char* shop;
    int page;
    const char* last_id;
    const char* last_time;
    const char* expected;
  };
  // On pages after the first the timestamp field is written even when empty, as in the last case;
  // page 1 never has one.
  const Case cases[] = {
      {"123", 1, "", "",
       R"({"direction":1,"userId":"123","pageSize":30,"needPreNew":true,"id":0,"curPage":1})"},
      {"123", 2, "456", "T",
       R"({"direction":1,"userId":"123","pageSize":30,"needPreNew":true,"id":"456","curPage":2,"timestamp":"T"})"},
      {"123", 5, "456", "1557206400000",
       R"({"direction":1,"userId":"123","pageSize":30,"needPreNew":true,"id":"456","curPage":5,"timestamp":"1557206400000"})"},
      // Texts from answers stay values: a quote or backslash is escaped, not spliced.
      {"2201'4496", 1, "", "",
       R"({"direction":1,"userId":"2201'4496","pageSize":30,"needPreNew":true,"id":0,"curPage":1})"},
      {R"(1","userId":"2)", 2, R"(4\5)", "",
       R"({"direction":1,"userId":"1\",\"userId\":\"2","pageSize":30,"needPreNew":true,"id":"4\\5","curPage":2,"timestamp":""})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NewArrivalPageData(c.shop, c.page, c.last_id, c.last_time), c.expected);
  }
  EXPECT_EQ(ItemDetailsData("123"), R"({"itemNumId":"123"})");
}

}  // namespace
}  // namespace qinghe
