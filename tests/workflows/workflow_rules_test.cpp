#include <gtest/gtest.h>

#include "base/date_time.h"
#include "workflows/add_shop_worker.h"
#include "workflows/analysis_worker.h"
#include "workflows/update_worker.h"

namespace qinghe {
namespace {

TEST(SplitShopNamesTest, LinesOfTheNameBox) {
  struct Case {
    std::string text;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"A\r\n\r\nB\r\n", {"A", "", "B"}},  // an empty line between names is searched
      {"A\n\nB\n", {"A", "", "B"}},
      {"A", {"A"}},
      {"", {}},
      {"   ", {"   "}},  // only spaces is not empty; trimmed later
      {"\n", {""}},
      {"A\nB", {"A", "B"}},
      {"A\r\nB\r", {"A", "B"}},  // a stray CR is dropped, not a separator
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitShopNames(c.text), c.names) << "text: " << c.text;
  }
}

DateTime At(const char* text) {
  return *DateTime::Parse(text);
}

TEST(DaysSinceRefreshTest, WholeDaysCutTowardsZero) {
  const DateTime now = At("2024-03-10 12:00:00");
  struct Case {
    const char* refreshed;
    std::int64_t days;
  };
  const Case cases[] = {
      {"2024-03-09 12:01:00", 0},  // 23 h 59 min ago: not yet a day
      {"2024-03-09 12:00:00", 1},  // exactly 24 h
      {"2024-02-29 12:00:00", 10}, {"2024-03-10 12:00:00", 0},
      {"2024-03-11 18:00:00", -1},  // in the future: negative, so not fetched
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DaysSinceRefresh(c.refreshed, now), c.days) << c.refreshed;
  }
  // A text that is no date-time counts as the earliest date.
  EXPECT_GT(DaysSinceRefresh("假", now), 1000000);
  EXPECT_GT(DaysSinceRefresh("", now), 1000000);
}

TEST(DaysToTodayTest, CalendarDaysFromTheItemsDate) {
  const DateTime now = At("2024-03-01 00:30:00");
  EXPECT_EQ(DaysToToday("2024-03-01 00:00:00", now), "0");
  EXPECT_EQ(DaysToToday("2024-02-29 23:59:00", now), "1");  // yesterday, 31 minutes ago
  EXPECT_EQ(DaysToToday("2023-03-01 12:00:00", now), "366");
  EXPECT_EQ(DaysToToday("2024-03-02 08:00:00", now), "-1");
  EXPECT_EQ(DaysToToday("not a date", now), "");
}

}  // namespace
}  // namespace qinghe
