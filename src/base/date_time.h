#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qinghe {

// Calendar fields of a local date and time; month and day are 1-based.
struct CalendarFields {
  int year = 1899;
  int month = 12;
  int day = 30;
  int hour = 0;
  int minute = 0;
  int second = 0;

  friend bool operator==(const CalendarFields&, const CalendarFields&) = default;
};

// A local date and time held as an automation date: days since 1899-12-30 00:00, the fraction
// being the time of day. Before that day the value is negative and its fraction still counts
// forward from midnight (-1.25 is 1899-12-29 06:00), as automation dates do. Convertible values
// lie between the years 100 and 9999; fields are read to the nearest second.
class DateTime {
 public:
  constexpr DateTime() = default;
  static constexpr DateTime FromAutomationDate(double days) { return DateTime(days); }
  constexpr double AutomationDate() const { return days_; }

  // The current local time, to the whole second; the fixed time while the clock is fixed.
  static DateTime Now();

  // Fixes the time Now() gives for the whole process, or with nullopt lets it follow the system
  // clock again. For running the program as of another day (qinghe-cli --now), so a run can be
  // replayed or a sequence of daily runs tried out in minutes.
  static void FixClock(std::optional<DateTime> at);

  // Empty when a field is out of range (month 1-12, a real day of that month, hour 0-23,
  // minute and second 0-59, year 100-9999).
  static std::optional<DateTime> FromFields(const CalendarFields& fields);
  // Empty when the value is not a number or outside the convertible range.
  std::optional<CalendarFields> Fields() const;

  // Unix time rendered as local time in the process's time zone (TZ). The milliseconds variant
  // drops the part below a second, as a clock display does.
  static std::optional<DateTime> FromUnixSeconds(std::int64_t seconds);
  static std::optional<DateTime> FromUnixMilliseconds(std::int64_t milliseconds);
  // The Unix time of this local time; a wall-clock time that a clock change skips or repeats is
  // resolved as the C library's mktime does.
  std::optional<std::int64_t> ToUnixSeconds() const;

  // Calendar arithmetic on the wall clock: the same time of day, `days` days later (earlier
  // when negative), whatever daylight-saving changes lie between.
  DateTime AddDays(double days) const;

  // Reads "yyyy-M-d", "yyyy-M-d H:m" or "yyyy-M-d H:m:s" (one- or two-digit fields, "-" or "/"
  // between the date fields, surrounding spaces ignored), as the stored times are written.
  static std::optional<DateTime> Parse(std::string_view text);

  friend constexpr auto operator<=>(const DateTime&, const DateTime&) = default;

 private:
  constexpr explicit DateTime(double days) : days_(days) {}
  double days_ = 0.0;
};

// Renders the value with a date picture and a time picture. Picture letters: in the date
// picture yyyy, yy, y, MM, M, dd, d; in the time picture HH, H, hh, h, mm, m, ss, s. hh and h
// give the 12-hour clock (no AM/PM marker) unless `flag24` is 1. Every other character is copied.
// A picture shorter than 3 characters counts as absent. The result is the date part directly
// followed by the time part; empty when the value cannot be converted.
std::string FormatDateTime(DateTime value, std::string_view date_picture = {},
                           std::string_view time_picture = {}, int flag24 = 0);

// "yyyy-MM-dd HH:mm:ss": the form of every stored time and of log time stamps.
std::string FullTimestamp(DateTime value);

// The date "yyyy-MM-dd" that begins `text` (a date or a full time stamp "yyyy-MM-dd HH:mm:ss"),
// when those ten characters are a valid calendar date and are followed by nothing or a space.
// The stored dates are compared as text, so only this exact form counts.
std::optional<std::string> DatePartOf(std::string_view text);

// The calendar date `days` days after the date that begins `text` (negative: before), as
// "yyyy-MM-dd"; nullopt when `text` does not begin with a valid date or the result leaves the
// four-digit years.
std::optional<std::string> ShiftDate(std::string_view text, int days);

// The full time stamp stored for an item's publish time, read from the marketplace's text:
//  - exactly 10 characters: Unix seconds;
//  - anything else: the text's JavaScript number value (an empty text is 0) as Unix
//    milliseconds.
// A text that is no number, or a value outside the JavaScript date range, gives the empty text.
std::string TimestampToDateText(std::string_view s);

// One operation-log line: the full time stamp of now, a space, the message and "\r\n\r\n".
std::string LogLine(std::string_view message);
std::string LogLineAt(DateTime value, std::string_view message);

}  // namespace qinghe
