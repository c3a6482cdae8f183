#include "base/js_number.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace qinghe {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool IsDigit(char c, int base) {
  if (base == 16) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  }
  return c >= '0' && c < static_cast<char>('0' + base);
}

// Strips the white space JavaScript's ToNumber ignores: the ASCII blanks and line ends, and the
// UTF-8 forms of NBSP, the byte-order mark, the Unicode space separators and the line and
// paragraph separators.
std::string_view TrimJsWhiteSpace(std::string_view s) {
  auto leading = [](std::string_view t) -> std::size_t {
    if (t.empty()) return 0;
    const auto c = static_cast<unsigned char>(t[0]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    if (t.size() >= 2 && c == 0xC2 && static_cast<unsigned char>(t[1]) == 0xA0) return 2;
    if (t.size() >= 3) {
      const auto c1 = static_cast<unsigned char>(t[1]);
      const auto c2 = static_cast<unsigned char>(t[2]);
      if (c == 0xEF && c1 == 0xBB && c2 == 0xBF) return 3;  // U+FEFF
      if (c == 0xE1 && c1 == 0x9A && c2 == 0x80) return 3;  // U+1680
      if (c == 0xE2 && c1 == 0x80 && (c2 <= 0x8A || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF)) {
        return 3;  // U+2000..200A etc.
      }
      if (c == 0xE2 && c1 == 0x81 && c2 == 0x9F) return 3;  // U+205F
      if (c == 0xE3 && c1 == 0x80 && c2 == 0x80) return 3;  // U+3000
    }
    return 0;
  };
  for (std::size_t n; (n = leading(s)) != 0;) s.remove_prefix(n);
  // Trailing: try every white-space form at the end.
  for (bool again = true; again && !s.empty();) {
    again = false;
    for (std::size_t len = 1; len <= 3 && len <= s.size(); ++len) {
      if (leading(s.substr(s.size() - len)) == len) {
        s.remove_suffix(len);
        again = true;
        break;
      }
    }
  }
  return s;
}

double ParseRadixInteger(std::string_view digits, int base) {
  if (digits.empty()) return kNaN;
  double value = 0;
  for (const char c : digits) {
    if (!IsDigit(c, base)) return kNaN;
    const int d = (c <= '9') ? c - '0' : (c | 0x20) - 'a' + 10;
    value = value * base + d;
  }
  return value;
}

// A StrDecimalLiteral: [sign] (digits [. digits] | . digits) [(e|E) [sign] digits], or
// [sign] Infinity.
double ParseDecimal(std::string_view s) {
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (s.substr(i) == "Infinity") {
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  }
  std::size_t int_digits = 0;
  while (i < s.size() && IsDigit(s[i], 10)) ++i, ++int_digits;
  std::size_t frac_digits = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i], 10)) ++i, ++frac_digits;
  }
  if (int_digits + frac_digits == 0) return kNaN;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < s.size() && IsDigit(s[i], 10)) ++i, ++exp_digits;
    if (exp_digits == 0) return kNaN;
  }
  if (i != s.size()) return kNaN;
  // The grammar is checked; strtod gives the correctly rounded value (overflow is ±HUGE_VAL,
  // i.e. Infinity, as in JavaScript).
  const std::string text(s);
  return std::strtod(text.c_str(), nullptr);
}

}  // namespace

double JsStringToNumber(std::string_view s) {
  s = TrimJsWhiteSpace(s);
  if (s.empty()) return 0;
  if (s.size() > 2 && s[0] == '0') {
    switch (s[1]) {
      case 'x':
      case 'X':
        return ParseRadixInteger(s.substr(2), 16);
      case 'o':
      case 'O':
        return ParseRadixInteger(s.substr(2), 8);
      case 'b':
      case 'B':
        return ParseRadixInteger(s.substr(2), 2);
      default:
        break;
    }
  }
  return ParseDecimal(s);
}

}  // namespace qinghe
