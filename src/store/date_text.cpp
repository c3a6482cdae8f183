/*
 * Reads the leading yyyy-MM-dd of a date or time stamp and checks that it is a real calendar date.
 * DatePartOf returns those ten characters. ShiftDate moves the date by a number of days and writes
 * it back in the same form. Both return nullopt for text that does not parse.
 */
#include "store/date_text.h"

#include <chrono>
#include <cstdio>

namespace qinghe {

namespace {

std::optional<std::chrono::year_month_day> ParseDate(std::string_view text) {
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  // Anything after the date must begin with a space, so a full time stamp passes but trailing
  // digits do not.
  if (text.size() > 10 && text[10] != ' ') return std::nullopt;
  auto number = [&](std::size_t from, std::size_t length) -> int {
    int value = 0;
    for (std::size_t i = from; i < from + length; ++i) {
      // A non-digit yields -1, a value that no valid part can take.
      if (text[i] < '0' || text[i] > '9') return -1;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  const int y = number(0, 4);
  const int m = number(5, 2);
  const int d = number(8, 2);
  if (y < 0 || m < 0 || d < 0) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year{y},
                                         std::chrono::month{static_cast<unsigned>(m)},
                                         std::chrono::day{static_cast<unsigned>(d)}};
  // ok() rejects impossible dates such as month 13 or February 30.
  if (!date.ok()) return std::nullopt;
  return date;
}

std::string FormatDate(const std::chrono::year_month_day& date) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return buffer;
}

}  // namespace

std::optional<std::string> DatePartOf(std::string_view text) {
  const auto date = ParseDate(text);
  if (!date) return std::nullopt;
  // The original ten characters are returned, not a reformatted date; any time part is cut off.
  return std::string(text.substr(0, 10));
}

std::optional<std::string> ShiftDate(std::string_view text, int days) {
  const auto date = ParseDate(text);
  if (!date) return std::nullopt;
  // Going through sys_days carries over month and year ends. For example, day 31 of a 31-day month
  // shifted by 1 lands on day 1 of the next month.
  const std::chrono::year_month_day shifted{std::chrono::sys_days{*date} + std::chrono::days{days}};
  // Outside four-digit years the text form no longer compares chronologically.
  if (static_cast<int>(shifted.year()) < 0 || static_cast<int>(shifted.year()) > 9999) {
    return std::nullopt;
  }
  return FormatDate(shifted);
}

}  // namespace qinghe
