/*
 * Reads counts in the form the marketplace writes them. AsciiForms folds full-width ASCII forms to
 * plain ASCII. ReadLeadingNumber then scans a sign, digits, point and exponent prefix and scales
 * it by a following 万 or 亿. CountOfText chains trimming, folding and reading, and NumberText
 * writes a number back.
 */
#include "base/leading_number.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/text_helpers.h"

namespace qinghe {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::string AsciiForms(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    // A lead byte 0xEF too close to the end to have two more bytes is copied unchanged.
    if (b0 == 0xEF && i + 2 < text.size()) {
      const auto b1 = static_cast<unsigned char>(text[i + 1]);
      const auto b2 = static_cast<unsigned char>(text[i + 2]);
      // Decodes a three-byte UTF-8 sequence. For example, "１" is EF BC 91, which gives U+FF11, and
      // U+FF11 - U+FF01 + 0x21 = 0x31, which is '1'.
      const unsigned cp = ((b0 & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
      if ((b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80 && cp >= 0xFF01 && cp <= 0xFF5E) {
        out += static_cast<char>(cp - 0xFF01 + 0x21);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::optional<double> ReadLeadingNumber(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const std::size_t digits_start = i;
  while (i < s.size() && IsDigit(s[i])) ++i;
  bool any_digit = i > digits_start;
  if (i < s.size() && s[i] == '.') {
    const std::size_t frac = ++i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    any_digit = any_digit || i > frac;
  }
  if (!any_digit) return std::nullopt;
  // An "e" without digits after it, as in "3e", is not consumed, so the number stays 3.
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < s.size() && IsDigit(s[j])) {
      while (j < s.size() && IsDigit(s[j])) ++j;
      i = j;
    }
  }
  // from_chars wants digits before a point and no "+" sign.
  std::string text;
  // any_digit guarantees s is not empty. The sign and a leading point are rewritten for
  // from_chars, so "+.5" becomes "0.5".
  if (s[0] == '-') text += '-';
  if (s[digits_start] == '.') text += '0';
  text.append(s.substr(digits_start, i - digits_start));
  // A trailing point is dropped, so "5." parses as "5".
  if (text.back() == '.') text.pop_back();
  double value = 0;
  const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
  if (parsed.ec == std::errc::result_out_of_range) {
    value = std::strtod(text.c_str(), nullptr);  // beyond double: +-HUGE_VAL or 0
  } else if (parsed.ec != std::errc()) {
    return std::nullopt;
  }
  while (i < s.size() && s[i] == ' ') ++i;
  const std::string_view rest = s.substr(i);
  if (rest.starts_with("万")) {
    value *= 1e4;
  } else if (rest.starts_with("亿")) {
    value *= 1e8;
  }
  return value;
}

std::optional<double> CountOfText(std::string_view text) {
  return ReadLeadingNumber(AsciiForms(TrimText(text)));
}

std::string NumberText(double value) {
  char buffer[64];
  // Whole values below 1e15 print without a fraction (12000 as "12000"); anything else prints two
  // places (1.5 as "1.50").
  const bool whole = std::trunc(value) == value && std::fabs(value) < 1e15;
  std::snprintf(buffer, sizeof buffer, whole ? "%.0f" : "%.2f", value);
  return buffer;
}

}  // namespace qinghe
