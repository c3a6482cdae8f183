#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

#include "base/date_time.h"
#include "base/js_number.h"
#include "scoped_time_zone.h"

namespace qinghe {
namespace {

struct Case {
  const char* zone;
  const char* input;
  const char* expected;
};

TEST(TimestampToDateText, ConvertsSecondsAndMillisecondsToLocal24HourText) {
  // 2019-05-07 05:20:00 UTC = 1557206400.
  const Case cases[] = {
      {"Asia/Shanghai", "1557206400", "2019-05-07 13:20:00"},
      {"Asia/Shanghai", "1557206400000", "2019-05-07 13:20:00"},
      {"Asia/Shanghai", "1557206400999", "2019-05-07 13:20:00"},
      {"UTC", "1557206400000", "2019-05-07 05:20:00"},
      {"UTC", "1557206400", "2019-05-07 05:20:00"},
      {"America/New_York", "1557206400", "2019-05-07 01:20:00"},
      // Afternoon hours stay on the 24-hour clock; month and day keep two digits.
      {"UTC", "1546354800000", "2019-01-01 15:00:00"},
      // The empty text is 0 ms: the epoch in local time.
      {"Asia/Shanghai", "", "1970-01-01 08:00:00"},
      // JavaScript number conversion: white space, exponent, fraction, hex.
      {"UTC", " 1557206400000 ", "2019-05-07 05:20:00"},
      {"UTC", "1.5572064e12", "2019-05-07 05:20:00"},
      {"UTC", "1557206400000.9", "2019-05-07 05:20:00"},
      {"UTC", "0x16A90BBFC00", "2019-05-07 05:20:00"},
      // Negative milliseconds count back from the epoch, floored to the second.
      {"UTC", "-1", "1969-12-31 23:59:59"},
      // Not a number, an already converted date text, out of the date range: empty.
      {"UTC", "abc", ""},
      {"UTC", "2019-05-07 13:20:00", ""},
      {"UTC", "2019-05-07", ""},
      {"UTC", "12a", ""},
      {"UTC", "Infinity", ""},
      {"UTC", "1e20", ""},
      {"UTC", "0x", ""},
      {"UTC", "+0x10", ""},
  };
  for (const Case& c : cases) {
    ScopedTimeZone zone(c.zone);
    EXPECT_EQ(TimestampToDateText(c.input), c.expected) << c.zone << " '" << c.input << "'";
  }
}

TEST(JsStringToNumber, FollowsJavaScriptToNumber) {
  EXPECT_EQ(JsStringToNumber(""), 0);
  EXPECT_EQ(JsStringToNumber(" \t\n"), 0);
  EXPECT_EQ(JsStringToNumber("\xE3\x80\x80"
                             "42\xC2\xA0"),
            42);  // ideographic space, NBSP
  EXPECT_EQ(JsStringToNumber("-.5"), -0.5);
  EXPECT_EQ(JsStringToNumber("5."), 5);
  EXPECT_EQ(JsStringToNumber("0b101"), 5);
  EXPECT_EQ(JsStringToNumber("0o17"), 15);
  EXPECT_EQ(JsStringToNumber("-Infinity"), -INFINITY);
  EXPECT_TRUE(std::isnan(JsStringToNumber(".")));
  EXPECT_TRUE(std::isnan(JsStringToNumber("1e")));
  EXPECT_TRUE(std::isnan(JsStringToNumber("1 2")));
  EXPECT_TRUE(std::isnan(JsStringToNumber("inf")));
  EXPECT_TRUE(std::isnan(JsStringToNumber("nan")));
  EXPECT_TRUE(std::isnan(JsStringToNumber("0x1p3")));
}

}  // namespace
}  // namespace qinghe
