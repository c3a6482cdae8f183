#pragma once

#include <string>
#include <string_view>

namespace qinghe {

// The date-time text stored for an item's publish time, in the full time stamp form
// "yyyy-MM-dd HH:mm:ss" (local time, 24-hour clock).
//  - Exactly 10 characters: Unix seconds.
//  - Anything else: the text's JavaScript number value (an empty text is 0) as Unix
//    milliseconds. A text that is no number, or a value outside the JavaScript date range,
//    gives the empty text.
std::string TimestampToDateText(std::string_view s);

// JavaScript's ToNumber applied to a string: surrounding white space ignored, the empty text is
// 0, decimal literals with sign, fraction and exponent, "Infinity" with sign, and 0x/0o/0b
// integer literals without sign. NaN for everything else.
double JsStringToNumber(std::string_view s);

}  // namespace qinghe
