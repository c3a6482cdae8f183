/*
 * Checks SortListRows, which returns row indexes in sorted order and leaves the texts where they
 * are, and ClickColumnHeader, which picks a direction from the arrow a title already carries and
 * moves that arrow. Sorted maps the indexes back to texts so each case compares readable columns.
 * The cases fix how cells are keyed: numbers with units, full-width digits, date-times, pinyin
 * order for Chinese, and blank cells last in both directions.
 */
#include "data/sort_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qinghe {
namespace {

// The column's texts in the order SortListRows gives.
std::vector<std::string> Sorted(const std::vector<std::string>& column, SortDirection dir) {
  std::vector<std::string> out;
  // SortListRows gives int indexes into the column, so each one is cast before indexing.
  for (int i : SortListRows(column, dir)) out.push_back(column[static_cast<std::size_t>(i)]);
  return out;
}

using Column = std::vector<std::string>;
constexpr auto kDesc = SortDirection::kDescending;
constexpr auto kAsc = SortDirection::kAscending;

// "1万" and "10000" share a key (see below), so 万 scales by 10000: "1.2万+" ranks as 12000, above
// "9999", and "1亿" sorts above every 万 value.
TEST(SortKeysTest, OrdersColumns) {
  struct Case {
    const char* name;
    Column column;
    SortDirection dir;
    Column expected;
  } cases[] = {
      {"counts", {"3", "12", "7", "0", "100"}, kDesc, {"100", "12", "7", "3", "0"}},
      {"counts ascending", {"3", "12", "7", "0", "100"}, kAsc, {"0", "3", "7", "12", "100"}},
      {"units after the number",
       {"9999", "1.2万+", "500+", "1亿", "2.5万", "12个", "-3"},
       kDesc,
       {"1亿", "2.5万", "1.2万+", "9999", "500+", "12个", "-3"}},
      {"full-width digits", {"１２", "９", "１０．５"}, kAsc, {"９", "１０．５", "１２"}},
      {"prices", {"19.9", "199", "9.90", ".5"}, kAsc, {".5", "9.90", "19.9", "199"}},
      {"date-times across years",
       {"2019-12-29 14:05:09", "2020-01-01 00:00:00", "2019-12-29 09:00:00", "2018-06-01",
        "2019-12-30 00:00:01"},
       kAsc,
       {"2018-06-01", "2019-12-29 09:00:00", "2019-12-29 14:05:09", "2019-12-30 00:00:01",
        "2020-01-01 00:00:00"}},
      {"Chinese names in pinyin order",
       {"张三旗舰店", "李四", "王五", "阿里", "赵六", "白云"},
       kAsc,
       {"阿里", "白云", "李四", "王五", "张三旗舰店", "赵六"}},
      {"pinyin descending", {"李四", "阿里", "赵六"}, kDesc, {"赵六", "李四", "阿里"}},
      {"empty cells last, ascending", {"", "5", "  ", "3", "　"}, kAsc, {"3", "5", "", "  ", "　"}},
      {"empty cells last, descending", {"", "5", "  ", "3"}, kDesc, {"5", "3", "", "  "}},
      {"kinds: text, then numbers, then date-times",
       {"2019-01-01", "未知", "5", "abc"},
       kAsc,
       {"未知", "abc", "5", "2019-01-01"}},  // Chinese collation puts Han before Latin
      {"spaces around a number", {" 10 ", "9"}, kDesc, {" 10 ", "9"}},
      {"numbers beyond double", {"1e999", "5", "-1e999"}, kDesc, {"1e999", "5", "-1e999"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Sorted(c.column, c.dir), c.expected);
  }
}

TEST(SortKeysTest, EqualKeysKeepTheirOrderInBothDirections) {
  // Rows 0, 2, 4 share one key, as do 1 and 3; "12" and "12个" are equal too.
  const Column column = {"5", "1万", "5.0", "10000", "５", "12", "12个"};
  // Keys are 5 for rows 0, 2 and 4, 12 for rows 5 and 6, and 10000 for rows 1 and 3. Ascending
  // gives groups 5, 12, 10000; descending reverses the groups but keeps each group's rows in input
  // order.
  EXPECT_EQ(SortListRows(column, kAsc), (std::vector<int>{0, 2, 4, 5, 6, 1, 3}));
  EXPECT_EQ(SortListRows(column, kDesc), (std::vector<int>{1, 3, 5, 6, 0, 2, 4}));
  // An empty column gives an empty order.
  EXPECT_TRUE(SortListRows(Column{}, kDesc).empty());
}

TEST(SortKeysTest, HeaderClicksAlternateAndMoveTheMark) {
  Column titles = {"序号", "店铺名称", "今日上新", "昨日上新"};
  // An unmarked title starts descending and gets "↓" appended.
  SortClick click = ClickColumnHeader(titles, 2);
  EXPECT_EQ(click.direction, kDesc);
  EXPECT_EQ(click.titles, (Column{"序号", "店铺名称", "今日上新↓", "昨日上新"}));

  // Clicking the marked column flips its direction and its arrow.
  click = ClickColumnHeader(click.titles, 2);
  EXPECT_EQ(click.direction, kAsc);
  EXPECT_EQ(click.titles[2], "今日上新↑");

  click = ClickColumnHeader(click.titles, 2);
  EXPECT_EQ(click.direction, kDesc);
  EXPECT_EQ(click.titles[2], "今日上新↓");

  click = ClickColumnHeader(click.titles, 3);  // another column starts again descending
  EXPECT_EQ(click.direction, kDesc);
  EXPECT_EQ(click.titles, (Column{"序号", "店铺名称", "今日上新", "昨日上新↓"}));

  // Index 9 matches no column, so the old mark is removed and none is added.
  click = ClickColumnHeader(click.titles, 9);
  EXPECT_EQ(click.titles, (Column{"序号", "店铺名称", "今日上新", "昨日上新"}));
  // Arrows are removed wherever they appear, not only at the end.
  EXPECT_EQ(StripSortMarks("↑a↓b↓"), "ab");
}

}  // namespace
}  // namespace qinghe
