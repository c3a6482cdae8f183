#pragma once

#include <string_view>

namespace qinghe {

// JavaScript's ToNumber applied to a string: surrounding white space ignored, the empty text is
// 0, decimal literals with sign, fraction and exponent, "Infinity" with sign, and 0x/0o/0b
// integer literals without sign. NaN for everything else.
double JsStringToNumber(std::string_view s);

}  // namespace qinghe
