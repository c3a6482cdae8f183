/*
 * Table-driven checks of two date text helpers: DatePartOf returns the leading yyyy-MM-dd only
 * when it is a real calendar date with two-digit fields and nothing but a time after it, and
 * ShiftDate moves a date by whole days across month, year and leap-day borders.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/date_time.h"

namespace qinghe {
namespace {

TEST(DateText, DatePartOfAcceptsOnlyAValidLeadingDate) {
  struct Case {
    const char* text;
    std::optional<std::string> date;
  };
  const Case cases[] = {
      {"2019-12-29 14:05:09", "2019-12-29"},
      {"2019-12-29", "2019-12-29"},
      {"2024-02-29 00:00:00", "2024-02-29"},
      {"2023-02-29", std::nullopt},  // not a leap year
      {"2019-13-01", std::nullopt},
      {"2019-00-10", std::nullopt},
      {"2019-12-00", std::nullopt},
      {"2019-12-2", std::nullopt},
      {"2019/12/29", std::nullopt},
      {"2019-12-29x", std::nullopt},
      {"假", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(DatePartOf(c.text), c.date) << c.text;
}

TEST(DateText, ShiftDateCrossesMonthsYearsAndLeapDays) {
  struct Case {
    const char* text;
    int days;
    std::optional<std::string> date;
  };
  // Moving before year 0000 and text that is not a date both yield nullopt rather than a date.
  const Case cases[] = {
      {"2024-03-01", -1, "2024-02-29"},          {"2023-03-01", -1, "2023-02-28"},
      {"2020-01-01 00:00:00", -1, "2019-12-31"}, {"2024-03-05", -7, "2024-02-27"},
      {"2019-12-29", 3, "2020-01-01"},           {"2019-12-29", 0, "2019-12-29"},
      {"0000-01-01", -1, std::nullopt},          {"nonsense", -1, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ShiftDate(c.text, c.days), c.date) << c.text << c.days;
}

}  // namespace
}  // namespace qinghe
