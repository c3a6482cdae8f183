#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qinghe {

// The date "yyyy-MM-dd" that begins `text` (a date or a full time stamp "yyyy-MM-dd HH:mm:ss"),
// when those ten characters are a valid calendar date and are followed by nothing or a space.
std::optional<std::string> DatePartOf(std::string_view text);

// The calendar date `days` days after the date that begins `text` (negative: before), as
// "yyyy-MM-dd"; nullopt when `text` does not begin with a valid date.
std::optional<std::string> ShiftDate(std::string_view text, int days);

}  // namespace qinghe
