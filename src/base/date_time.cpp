/*
 * Converts between calendar fields, Unix time and automation dates, which are doubles counting
 * days from 1899-12-30 whose fraction is the time of day counted forward even before that day; it
 * also parses and formats date text. FromFields and Fields are the two ends every other conversion
 * passes through, and AddDays works on the continuous linear form between ToLinear and FromLinear.
 * A process-wide atomic can fix Now for replayed runs. Values outside the supported years give
 * nullopt or empty text rather than wrapping.
 */
#include "base/date_time.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <ctime>
#include <limits>

#include "base/js_number.h"

namespace qinghe {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
// Automation dates cover 0100-01-01 to 9999-12-31.
constexpr std::int64_t kFirstDay = -657434;
constexpr std::int64_t kLastDay = 2958465;

// Days from 1970-01-01 to the given proleptic Gregorian date (H. Hinnant's days_from_civil).
constexpr std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Counting years from March puts 29 February at the end of a year, so the day-of-year formula
  // below needs no leap test; January and February count as months of the previous year.
  y -= m <= 2;
  // Eras are 400-year cycles of 146097 days; subtracting 399 makes the division round down for
  // negative years.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year: (153*mp+2)/5 is the number of days before month mp, with March as
  // 0, e.g. June (mp 3) → 461/5 = 92.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // The constant moves the origin from the March-based era start to 1970-01-01.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// Inverse of DaysFromCivil: a 1970-based day count back to year, month and day, adding one year
// back for January and February through (m <= 2).
constexpr Civil CivilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Removes the leap days counted so far in the era before dividing by 365, giving the year of the
  // era, 0..399.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

// The automation date's day 0 as a 1970-based day count; FromFields subtracts it and Fields adds
// it back.
constexpr std::int64_t kEpochDay = DaysFromCivil(1899, 12, 30);
// JavaScript dates reach 100 000 000 days either side of the epoch.
constexpr double kMaxJsTimeMs = 8.64e15;

bool IsLeap(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// `m` must be 1..12; each caller here tests the month range before this indexes the table.
int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// The automation date's split form (whole day, then the time of day counted forward even for
// negative days) as one continuous day count.
double ToLinear(double oa) {
  // Example: -1.25 (1899-12-29 06:00) has trunc -1 and time 0.25, giving linear -0.75, a quarter
  // day after the start of day -1.
  const double day = std::trunc(oa);
  return day + std::fabs(oa - day);
}

// Inverse of ToLinear: -0.75 has floor -1 and fraction 0.25, and because the day is negative the
// result is -1 - 0.25 = -1.25.
double FromLinear(double linear) {
  const double day = std::floor(linear);
  const double fraction = linear - day;
  return day >= 0 ? day + fraction : day - fraction;
}

// std::tm counts months from 0 and years from 1900; FromFields then rejects any field out of
// range.
std::optional<DateTime> FromTm(const std::tm& tm) {
  CalendarFields fields;
  fields.year = tm.tm_year + 1900;
  fields.month = tm.tm_mon + 1;
  fields.day = tm.tm_mday;
  fields.hour = tm.tm_hour;
  fields.minute = tm.tm_min;
  fields.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;  // a leap second shows as :59
  return DateTime::FromFields(fields);
}

// Reads 1 to `max_digits` decimal digits at the front of `text`.
std::optional<int> ReadNumber(std::string_view& text, std::size_t max_digits) {
  // With no digit, the text is left untouched; otherwise the digits read are consumed. At most
  // four digits are asked for here, so the value fits an int.
  std::size_t n = 0;
  int value = 0;
  while (n < text.size() && n < max_digits && text[n] >= '0' && text[n] <= '9') {
    value = value * 10 + (text[n] - '0');
    ++n;
  }
  if (n == 0) return std::nullopt;
  text.remove_prefix(n);
  return value;
}

bool ReadChar(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

// Exactly `digits` decimal digits at the front of `text`.
std::optional<int> ReadDigits(std::string_view& text, std::size_t digits) {
  const std::size_t before = text.size();
  const std::optional<int> value = ReadNumber(text, digits);
  // Fewer digits than asked fail, e.g. "24" where a four-digit year is wanted; more cannot occur
  // because ReadNumber stops at `digits`.
  if (!value || before - text.size() != digits) return std::nullopt;
  return value;
}

// The calendar date written "yyyy-MM-dd" (exactly these digits) at the start of `text`, followed
// by nothing or a space.
std::optional<Civil> ReadDatePart(std::string_view text) {
  // Checked first so that "2024-03-050" or "2024-03-05T10" fail; text shorter than ten characters
  // fails in ReadDigits instead.
  if (text.size() > 10 && text[10] != ' ') return std::nullopt;
  const auto year = ReadDigits(text, 4);
  if (!year || !ReadChar(text, '-')) return std::nullopt;
  const auto month = ReadDigits(text, 2);
  if (!month || !ReadChar(text, '-')) return std::nullopt;
  const auto day = ReadDigits(text, 2);
  // The day is held against the real month length, so 2023-02-29 fails and 2024-02-29 passes.
  if (!day || *month < 1 || *month > 12 || *day < 1 || *day > DaysInMonth(*year, *month)) {
    return std::nullopt;
  }
  return Civil{*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day)};
}

std::size_t CharacterCount(std::string_view text) {
  std::size_t count = 0;
  // Counts UTF-8 characters: bytes of the form 10xxxxxx continue a character and are not counted.
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

void AppendNumber(std::string& out, long long value, int width) {
  std::string digits = std::to_string(value);
  // Zero-pads to `width` and never cuts, e.g. 7 at width 2 → "07".
  if (static_cast<int>(digits.size()) < width) out.append(width - digits.size(), '0');
  out += digits;
}

// Renders one picture. `date_part` selects the letters that count: y, M, d for the date picture;
// H, h, m, s for the time picture. Runs of letters without a meaning here are copied.
std::string RenderPicture(std::string_view picture, const CalendarFields& f, bool date_part,
                          bool clock24) {
  std::string out;
  std::size_t i = 0;
  while (i < picture.size()) {
    const char c = picture[i];
    std::size_t run = 1;
    while (i + run < picture.size() && picture[i + run] == c) ++run;
    const std::string_view letters = picture.substr(i, run);
    i += run;
    // Any run of two or more letters pads to two digits; a single letter prints unpadded, e.g. "M"
    // for March → "3".
    const int width = run >= 2 ? 2 : 1;
    if (date_part && c == 'y') {
      // Three or more y give the four-digit year; one or two give the year within its century,
      // e.g. 2024 with "yy" → "24".
      if (run >= 3) {
        AppendNumber(out, f.year, 4);
      } else {
        AppendNumber(out, f.year % 100, width);
      }
    } else if (date_part && c == 'M' && run <= 2) {
      AppendNumber(out, f.month, width);
    } else if (date_part && c == 'd' && run <= 2) {
      AppendNumber(out, f.day, width);
    } else if (!date_part && c == 'H' && run <= 2) {
      AppendNumber(out, f.hour, width);
    } else if (!date_part && c == 'h' && run <= 2) {
      // 12-hour form maps hour 0 → 12 and 13 → 1; with clock24, h prints the 24-hour value just as
      // H does.
      const int twelve = f.hour % 12 == 0 ? 12 : f.hour % 12;
      AppendNumber(out, clock24 ? f.hour : twelve, width);
    } else if (!date_part && c == 'm' && run <= 2) {
      AppendNumber(out, f.minute, width);
    } else if (!date_part && c == 's' && run <= 2) {
      AppendNumber(out, f.second, width);
    } else {
      // Everything else, including separators and over-long runs such as "MMM", is copied as
      // written.
      out.append(letters);
    }
  }
  return out;
}

}  // namespace

namespace {

// The fixed clock: its automation date, NaN while the system clock is followed.
std::atomic<double> fixed_clock{std::numeric_limits<double>::quiet_NaN()};

}  // namespace

DateTime DateTime::Now() {
  // A fixed time wins; otherwise the local time of the current Unix second, or a default DateTime
  // if that conversion fails.
  const double fixed = fixed_clock.load();
  if (!std::isnan(fixed)) return DateTime(fixed);
  return FromUnixSeconds(static_cast<std::int64_t>(std::time(nullptr))).value_or(DateTime());
}

void DateTime::FixClock(std::optional<DateTime> at) {
  // nullopt stores NaN, which sends Now back to the system clock; the atomic lets worker threads
  // read it while it changes.
  fixed_clock.store(at ? at->AutomationDate() : std::numeric_limits<double>::quiet_NaN());
}

std::optional<DateTime> DateTime::FromFields(const CalendarFields& f) {
  // The month is tested before DaysInMonth indexes its table; years below 100 or above 9999 are
  // rejected.
  if (f.year < 100 || f.year > 9999 || f.month < 1 || f.month > 12 || f.day < 1 ||
      f.day > DaysInMonth(f.year, f.month) || f.hour < 0 || f.hour > 23 || f.minute < 0 ||
      f.minute > 59 || f.second < 0 || f.second > 59) {
    return std::nullopt;
  }
  const std::int64_t day =
      DaysFromCivil(f.year, static_cast<unsigned>(f.month), static_cast<unsigned>(f.day)) -
      kEpochDay;
  const double fraction = static_cast<double>(f.hour * 3600 + f.minute * 60 + f.second) /
                          static_cast<double>(kSecondsPerDay);
  const auto whole = static_cast<double>(day);
  // Before the epoch the fraction is subtracted to give the split form, e.g. 1899-12-29 06:00 is
  // day -1 with fraction 0.25 → -1.25.
  return DateTime(day >= 0 ? whole + fraction : whole - fraction);
}

std::optional<CalendarFields> DateTime::Fields() const {
  // NaN and infinities have no calendar fields.
  if (!std::isfinite(days_)) return std::nullopt;
  const double linear = ToLinear(days_);
  if (linear < static_cast<double>(kFirstDay) || linear >= static_cast<double>(kLastDay + 1)) {
    return std::nullopt;
  }
  // To the nearest second: the double holds a second only approximately.
  const auto seconds = static_cast<std::int64_t>(std::llround(linear * kSecondsPerDay));
  std::int64_t day = seconds / kSecondsPerDay;
  std::int64_t second_of_day = seconds % kSecondsPerDay;
  // Division truncates toward zero, so for a negative count the remainder is moved into 0..86399
  // and the day down by one, e.g. -64800 s (linear -0.75) → day -1, second 21600 → 06:00.
  if (second_of_day < 0) {
    second_of_day += kSecondsPerDay;
    --day;
  }
  // Rounding can carry past the last day, e.g. within half a second of the midnight after
  // 9999-12-31, so the day range is checked again.
  if (day < kFirstDay || day > kLastDay) return std::nullopt;
  const Civil civil = CivilFromDays(day + kEpochDay);
  CalendarFields f;
  f.year = static_cast<int>(civil.year);
  f.month = static_cast<int>(civil.month);
  f.day = static_cast<int>(civil.day);
  f.hour = static_cast<int>(second_of_day / 3600);
  f.minute = static_cast<int>(second_of_day / 60 % 60);
  f.second = static_cast<int>(second_of_day % 60);
  return f;
}

std::optional<DateTime> DateTime::FromUnixSeconds(std::int64_t seconds) {
  const auto t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  // A seconds value that does not survive the round trip through time_t fails; localtime_r gives
  // the local wall time.
  if (static_cast<std::int64_t>(t) != seconds || localtime_r(&t, &tm) == nullptr) {
    return std::nullopt;
  }
  return FromTm(tm);
}

std::optional<DateTime> DateTime::FromUnixMilliseconds(std::int64_t milliseconds) {
  std::int64_t seconds = milliseconds / 1000;
  // Floor division: -1500 ms gives -1 s with remainder -500, so -2 s, the second that contains
  // that instant.
  if (milliseconds % 1000 < 0) --seconds;
  return FromUnixSeconds(seconds);
}

std::optional<std::int64_t> DateTime::ToUnixSeconds() const {
  const auto f = Fields();
  if (!f) return std::nullopt;
  std::tm tm{};
  tm.tm_year = f->year - 1900;
  tm.tm_mon = f->month - 1;
  tm.tm_mday = f->day;
  tm.tm_hour = f->hour;
  tm.tm_min = f->minute;
  tm.tm_sec = f->second;
  // With -1, mktime decides whether daylight saving applies.
  tm.tm_isdst = -1;
  tm.tm_wday = -1;  // mktime sets it on success; -1 itself is a valid time
  const std::time_t t = std::mktime(&tm);
  // Failure is read from the untouched sentinel rather than from `t`.
  if (tm.tm_wday == -1) return std::nullopt;
  return static_cast<std::int64_t>(t);
}

DateTime DateTime::AddDays(double days) const {
  // Adding on the linear form lets a sum cross the epoch, e.g. -1.25 plus one day → linear -0.75 +
  // 1 = 0.25 → 0.25, 1899-12-30 06:00.
  return DateTime(FromLinear(ToLinear(days_) + days));
}

std::optional<DateTime> DateTime::Parse(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  CalendarFields f;
  const auto year = ReadNumber(text, 4);
  // The year takes 1 to 4 digits and the separator is '-' or '/'; the second separator must match
  // the first, so "2024-3/5" fails.
  if (!year || text.empty() || (text.front() != '-' && text.front() != '/')) return std::nullopt;
  const char separator = text.front();
  text.remove_prefix(1);
  const auto month = ReadNumber(text, 2);
  if (!month || !ReadChar(text, separator)) return std::nullopt;
  const auto day = ReadNumber(text, 2);
  if (!day) return std::nullopt;
  f.year = *year;
  f.month = *month;
  f.day = *day;
  f.hour = f.minute = f.second = 0;
  // After the date there must be one or more spaces and then H:M with an optional :S, each 1 or 2
  // digits, e.g. "2024/3/5  7:08" → 2024-03-05 07:08:00.
  if (!text.empty()) {
    if (text.front() != ' ') return std::nullopt;
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    const auto hour = ReadNumber(text, 2);
    if (!hour || !ReadChar(text, ':')) return std::nullopt;
    const auto minute = ReadNumber(text, 2);
    if (!minute) return std::nullopt;
    f.hour = *hour;
    f.minute = *minute;
    if (ReadChar(text, ':')) {
      const auto second = ReadNumber(text, 2);
      if (!second) return std::nullopt;
      f.second = *second;
    }
    if (!text.empty()) return std::nullopt;
  }
  // Ranges are checked only here, so "99-1-1" and "2024-2-30" parse as text but fail.
  return FromFields(f);
}

std::string FormatDateTime(DateTime value, std::string_view date_picture,
                           std::string_view time_picture, int flag24) {
  const auto fields = value.Fields();
  // A value outside the supported range formats as empty text.
  if (!fields) return {};
  std::string out;
  // A picture of fewer than three characters is left out entirely, so an empty picture skips that
  // half.
  if (CharacterCount(date_picture) >= 3) out += RenderPicture(date_picture, *fields, true, false);
  if (CharacterCount(time_picture) >= 3) {
    out += RenderPicture(time_picture, *fields, false, flag24 == 1);
  }
  return out;
}

std::string FullTimestamp(DateTime value) {
  // With flag24 1 the "hh" prints 0..23, e.g. 15:04:05, and the time picture's leading space is
  // copied between date and time.
  return FormatDateTime(value, "yyyy-MM-dd", " hh:mm:ss", 1);
}

std::optional<std::string> DatePartOf(std::string_view text) {
  // Only the first ten characters are kept, so any time after the space is dropped.
  if (!ReadDatePart(text)) return std::nullopt;
  return std::string(text.substr(0, 10));
}

std::optional<std::string> ShiftDate(std::string_view text, int days) {
  const std::optional<Civil> date = ReadDatePart(text);
  if (!date) return std::nullopt;
  // Shifting through day counts rolls over month and year ends, e.g. 2024-02-28 plus 2 →
  // 2024-03-01.
  const Civil shifted = CivilFromDays(DaysFromCivil(date->year, date->month, date->day) + days);
  // Outside four-digit years the text form no longer compares chronologically.
  if (shifted.year < 0 || shifted.year > 9999) return std::nullopt;
  std::string out;
  AppendNumber(out, shifted.year, 4);
  out += '-';
  AppendNumber(out, shifted.month, 2);
  out += '-';
  AppendNumber(out, shifted.day, 2);
  return out;
}

std::string TimestampToDateText(std::string_view s) {
  double ms = 0;
  // Exactly ten characters are read as Unix seconds and any other length as milliseconds, e.g.
  // "1700000000" → 1.7e12 ms.
  if (s.size() == 10) {
    // Ten characters are Unix seconds.
    const double seconds = JsStringToNumber(s);
    if (!std::isfinite(seconds)) return {};
    ms = std::trunc(seconds) * 1000.0;
  } else {
    ms = JsStringToNumber(s);
  }
  // Date.prototype.setTime: TimeClip to the JavaScript date range, then drop the fraction.
  if (!std::isfinite(ms) || std::fabs(ms) > kMaxJsTimeMs) return {};
  ms = std::trunc(ms);

  // After the clip the cast is in range; a failed local-time conversion gives empty text.
  const auto value = DateTime::FromUnixMilliseconds(static_cast<std::int64_t>(ms));
  if (!value) return {};
  return FullTimestamp(*value);
}

std::string LogLine(std::string_view message) {
  return LogLineAt(DateTime::Now(), message);
}

std::string LogLineAt(DateTime value, std::string_view message) {
  std::string line = FullTimestamp(value);
  line += ' ';
  line += message;
  // Each log entry ends with two CRLF pairs, which leaves a blank line between entries.
  line += "\r\n\r\n";
  return line;
}

}  // namespace qinghe
