/*
 * Tests the DateTime value and its text forms: formatting with date and time pictures, the
 * automation-date layout (days since 1899-12-30 as a double) and its round trips, refusal of bad
 * fields, day arithmetic on the wall clock, Unix seconds read in a local zone, parsing of stored
 * time texts and the log line layout. Zone-dependent cases pin the zone with ScopedTimeZone, so
 * the expected local texts hold on any machine; the other cases depend only on calendar fields.
 */
#include "base/date_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

#include "scoped_time_zone.h"

namespace qinghe {
namespace {

// POSIX TZ strings: a fixed UTC+8 zone, and one with daylight time from the second Sunday of March
// to the first Sunday of November, so both of its offsets can be covered.
constexpr const char* kShanghai = "CST-8";
constexpr const char* kNewYork = "EST5EDT,M3.2.0,M11.1.0";

// Fails the current test when the fields are refused, yet still returns a default value, so the
// tables below can build their dates inline.
DateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  const auto value = DateTime::FromFields({y, mo, d, h, mi, s});
  EXPECT_TRUE(value.has_value());
  return value.value_or(DateTime());
}

TEST(FormatDateTime, PicturesAsTheProgramUsesThem) {
  const DateTime afternoon = At(2019, 12, 29, 14, 5, 9);
  struct {
    DateTime value;
    const char* date_picture;
    const char* time_picture;
    // Only the value 1 turns "hh" into a 24-hour clock; 0 and 24 both give the 12-hour form, while
    // "HH" is 24-hour whatever the flag.
    int flag24;
    const char* expected;
  } const cases[] = {
      {afternoon, "yyyy-MM-dd", " hh:mm:ss", 1, "2019-12-29 14:05:09"},
      {afternoon, "yyyy-MM-dd", " hh:mm:ss", 0, "2019-12-29 02:05:09"},
      {afternoon, "yyyy-MM-dd", " hh:mm:ss", 24, "2019-12-29 02:05:09"},  // only 1 sets it
      {afternoon, "yyyy-MM-dd ", "HH:mm:ss", 0, "2019-12-29 14:05:09"},
      {afternoon, "yyyy-MM-dd", "", 1, "2019-12-29"},
      {afternoon, "yyyy-MM-dd", " 00:00:00", 0, "2019-12-29 00:00:00"},
      {afternoon, "yyyy-MM-dd", " 23:59:59", 0, "2019-12-29 23:59:59"},
      {afternoon, "", " 23:59:59", 0, " 23:59:59"},
      // Pictures shorter than 3 characters count as absent.
      {afternoon, "yy", " hh:mm:ss", 1, " 14:05:09"},
      {afternoon, "yy", "ss", 1, ""},
      {afternoon, "yyyy-MM-dd", "hh", 1, "2019-12-29"},
      // Single letters, two-digit years, letters of the other picture and text are copied.
      {At(2019, 5, 7, 8, 3, 4), "yy/M/d", "H:m:s", 0,
       "19/5/7"
       "8:3:4"},
      {afternoon, "yyyy年M月d日", " HH时", 0, "2019年12月29日 14时"},
      {afternoon, "yyyy HH:mm", " MM-dd ss", 0, "2019 HH:mm MM-dd 09"},
      // Midnight and noon on both clocks.
      {At(2020, 1, 1), "yyyy-MM-dd", " hh:mm:ss", 1, "2020-01-01 00:00:00"},
      {At(2020, 1, 1), "yyyy-MM-dd", " hh:mm:ss", 0, "2020-01-01 12:00:00"},
      {At(2020, 1, 1, 12), "", "hh:mm:ss", 0, "12:00:00"},
      {At(2020, 1, 1, 23, 59, 59), "", "hh:mm:ss", 1, "23:59:59"},
      // Years before 1000 keep four digits.
      {At(100, 1, 1), "yyyy-MM-dd", "", 0, "0100-01-01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.date_picture) + "|" + c.time_picture);
    EXPECT_EQ(FormatDateTime(c.value, c.date_picture, c.time_picture, c.flag24), c.expected);
  }
}

// NaN, infinity, one day past 9999-12-31 (2958465 in the layout test), one day before 0100-01-01
// (-657434) and a huge value must give empty text and no fields.
TEST(FormatDateTime, UnconvertibleValuesGiveEmptyText) {
  for (const double days : {std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(), 2958466.0, -657435.0, 1e300}) {
    SCOPED_TRACE(days);
    EXPECT_EQ(FormatDateTime(DateTime::FromAutomationDate(days), "yyyy-MM-dd", " 23:59:59"), "");
    EXPECT_FALSE(DateTime::FromAutomationDate(days).Fields().has_value());
  }
}

TEST(DateTimeValue, AutomationDateLayout) {
  struct {
    double days;
    CalendarFields fields;
  } const cases[] = {
      {0.0, {1899, 12, 30, 0, 0, 0}},       {2.0, {1900, 1, 1, 0, 0, 0}},
      {2.5, {1900, 1, 1, 12, 0, 0}},        {-1.25, {1899, 12, 29, 6, 0, 0}},
      {-0.5, {1899, 12, 30, 12, 0, 0}},     {43828.75, {2019, 12, 29, 18, 0, 0}},
      {2958465.0, {9999, 12, 31, 0, 0, 0}}, {-657434.0, {100, 1, 1, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.days);
    const auto fields = DateTime::FromAutomationDate(c.days).Fields();
    ASSERT_TRUE(fields.has_value());
    EXPECT_EQ(*fields, c.fields);
    if (c.days != -0.5) {  // -0.5 and 0.5 name the same moment; 0.5 is the canonical form
      // Going back from the fields must give the exact same double, so nothing is lost to rounding
      // at these points.
      EXPECT_EQ(DateTime::FromFields(c.fields)->AutomationDate(), c.days);
    }
  }
}

// Every second of 30 December in three years, including day zero of the automation layout and the
// last supported year, must come back from the value as the same fields.
TEST(DateTimeValue, EverySecondOfADayRoundTrips) {
  for (const int year : {1899, 2019, 9999}) {
    for (int second = 0; second < 86400; ++second) {
      const CalendarFields fields{year, 12, 30, second / 3600, second / 60 % 60, second % 60};
      const auto value = DateTime::FromFields(fields);
      ASSERT_TRUE(value.has_value());
      ASSERT_EQ(value->Fields(), fields) << year << " second " << second;
    }
  }
}

// Each entry breaks one rule: no leap day in 2019 or 1900, month 0 or 13, 31 April, hour 24,
// minute or second 60, a year outside 100 to 9999.
TEST(DateTimeValue, FieldsOutOfRangeAreRefused) {
  const CalendarFields bad[] = {
      {2019, 2, 29, 0, 0, 0}, {2019, 13, 1, 0, 0, 0}, {2019, 0, 1, 0, 0, 0},
      {2019, 4, 31, 0, 0, 0}, {2019, 1, 1, 24, 0, 0}, {2019, 1, 1, 0, 60, 0},
      {2019, 1, 1, 0, 0, 60}, {99, 12, 31, 0, 0, 0},  {10000, 1, 1, 0, 0, 0},
      {1900, 2, 29, 0, 0, 0},
  };
  for (const CalendarFields& f : bad) {
    EXPECT_FALSE(DateTime::FromFields(f).has_value()) << f.year << "-" << f.month << "-" << f.day;
  }
  EXPECT_TRUE(DateTime::FromFields({2000, 2, 29, 0, 0, 0}).has_value());
  EXPECT_TRUE(DateTime::FromFields({2020, 2, 29, 23, 59, 59}).has_value());
}

TEST(DateTimeValue, AddDaysKeepsTheWallClock) {
  // Across the spring clock change in New York the time of day stays; arithmetic is on the
  // wall clock, so it does not depend on the zone at all.
  EXPECT_EQ(FullTimestamp(At(2024, 3, 11, 12).AddDays(-1)), "2024-03-10 12:00:00");
  EXPECT_EQ(FullTimestamp(At(2020, 3, 1, 8).AddDays(-1)), "2020-02-29 08:00:00");
  EXPECT_EQ(FullTimestamp(At(2020, 1, 1, 0, 0, 1).AddDays(-10)), "2019-12-22 00:00:01");
  EXPECT_EQ(FullTimestamp(At(2019, 12, 31).AddDays(-7)), "2019-12-24 00:00:00");
  EXPECT_EQ(FullTimestamp(At(2019, 12, 31, 23).AddDays(0.5)), "2020-01-01 11:00:00");
  // Across day zero, where the stored form of the fraction changes direction.
  EXPECT_EQ(FullTimestamp(At(1899, 12, 30, 6).AddDays(-1)), "1899-12-29 06:00:00");
  // -1.25 rather than -0.75: the stored fraction counts forward within the day, as in the layout
  // test.
  EXPECT_EQ(At(1899, 12, 30, 6).AddDays(-1).AutomationDate(), -1.25);
  EXPECT_EQ(FullTimestamp(At(1899, 12, 28, 18).AddDays(3)), "1899-12-31 18:00:00");
}

// The same instant reads as 13:20 in the UTC+8 zone and 01:20 in New York, and converting back
// must give the original seconds in each zone.
TEST(DateTimeValue, UnixTimeIsReadInTheLocalZone) {
  struct {
    const char* zone;
    std::int64_t seconds;
    const char* local;
  } const cases[] = {
      {kShanghai, 1557206400, "2019-05-07 13:20:00"},
      {kNewYork, 1557206400, "2019-05-07 01:20:00"},  // daylight time, UTC-4
      {kNewYork, 1577836800, "2019-12-31 19:00:00"},  // standard time, UTC-5
      {kShanghai, 0, "1970-01-01 08:00:00"},
      {kNewYork, -1, "1969-12-31 18:59:59"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.seconds));
    const ScopedTimeZone zone(c.zone);
    const auto value = DateTime::FromUnixSeconds(c.seconds);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(FullTimestamp(*value), c.local);
    EXPECT_EQ(value->ToUnixSeconds(), c.seconds);
    const auto from_ms = DateTime::FromUnixMilliseconds(c.seconds * 1000 + 999);
    ASSERT_TRUE(from_ms.has_value());
    EXPECT_EQ(FullTimestamp(*from_ms), c.local);  // the part below a second is dropped
  }
  const ScopedTimeZone zone(kShanghai);
  // One millisecond before the epoch lands in the second before it, 07:59:59 at UTC+8, so the
  // dropped part is cut toward earlier time, not toward zero.
  EXPECT_EQ(FullTimestamp(*DateTime::FromUnixMilliseconds(-1)), "1970-01-01 07:59:59");
  // Beyond the automation-date range.
  EXPECT_FALSE(DateTime::FromUnixSeconds(300000000000LL).has_value());
}

// The value is read between two std::time calls, so the check needs no fake clock; the New York
// zone makes the local round trip matter.
TEST(DateTimeValue, NowIsTheCurrentSecond) {
  const ScopedTimeZone zone(kNewYork);
  const std::int64_t before = std::time(nullptr);
  const auto now = DateTime::Now().ToUnixSeconds();
  const std::int64_t after = std::time(nullptr);
  ASSERT_TRUE(now.has_value());
  EXPECT_GE(*now, before);
  EXPECT_LE(*now, after);
}

// Parse accepts "-" or "/" (not mixed), an optional time of hours and minutes, extra spaces and
// single-digit fields; it refuses impossible dates, hour 24, a "T" separator, a lone hour and
// trailing text.
TEST(DateTimeValue, ParsesStoredTimeTexts) {
  struct {
    const char* text;
    const char* expected;  // full time stamp, or nullptr when refused
  } const cases[] = {
      {"2019-05-07 13:20:00", "2019-05-07 13:20:00"},
      {"2019-05-07", "2019-05-07 00:00:00"},
      {"2019-5-7 3:04", "2019-05-07 03:04:00"},
      {" 2019/05/07  13:20:01 ", "2019-05-07 13:20:01"},
      {"2019-02-30", nullptr},
      {"2019-05-07 24:00:00", nullptr},
      {"2019-05/07", nullptr},
      {"2019-05-07T13:20:00", nullptr},
      {"2019-05-07 13", nullptr},
      {"2019-05-07 13:20:00x", nullptr},
      {"", nullptr},
      {"NaN", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto value = DateTime::Parse(c.text);
    if (c.expected == nullptr) {
      EXPECT_FALSE(value.has_value());
    } else {
      ASSERT_TRUE(value.has_value());
      EXPECT_EQ(FullTimestamp(*value), c.expected);
    }
  }
  // The item's day is the date part of its time.
  EXPECT_EQ(FormatDateTime(*DateTime::Parse("2019-05-07 13:20:00"), "yyyy-MM-dd"), "2019-05-07");
}

// A log line is the 19-character time stamp, a space, the message and CRLF twice, leaving an empty
// line after each entry; LogLine uses the current time, so only its layout is checked.
TEST(LogLine, TimeStampSpaceMessageAndAnEmptyLine) {
  const DateTime when = At(2019, 12, 29, 14, 5, 9);
  EXPECT_EQ(LogLineAt(when, "程序已正常启动"), "2019-12-29 14:05:09 程序已正常启动\r\n\r\n");
  EXPECT_EQ(LogLineAt(when, ""), "2019-12-29 14:05:09 \r\n\r\n");
  EXPECT_EQ(LogLineAt(At(2019, 12, 29), "x"), "2019-12-29 00:00:00 x\r\n\r\n");

  const std::string line = LogLine("本地数据库连接成功");
  ASSERT_GT(line.size(), 20u);
  EXPECT_TRUE(DateTime::Parse(line.substr(0, 19)).has_value()) << line;
  EXPECT_EQ(line.substr(19), " 本地数据库连接成功\r\n\r\n");
}

}  // namespace
}  // namespace qinghe
