#include "base/json_quote.h"

#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>

namespace qinghe {

namespace {

// The invisible characters kVisible writes as \u escapes besides the control characters below
// 0x20, so a stored or exported text shows them instead of hiding them.
bool NeedsUnicodeEscape(UChar32 c) {
  return (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x600 && c <= 0x604) || c == 0x70F ||
         c == 0x17B4 || c == 0x17B5 || (c >= 0x200C && c <= 0x200F) ||
         (c >= 0x2028 && c <= 0x202F) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF ||
         (c >= 0xFFF0 && c <= 0xFFFF);
}

void AppendUnicodeEscape(std::string& out, unsigned c) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u";
  out += kHex[(c >> 12) & 0xF];
  out += kHex[(c >> 8) & 0xF];
  out += kHex[(c >> 4) & 0xF];
  out += kHex[c & 0xF];
}

// The escape of a character both quotings write by name; nullptr for any other.
const char* NamedEscape(UChar32 c, JsonQuoting quoting) {
  switch (c) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    case '\b':
      return quoting == JsonQuoting::kVisible ? "\\b" : nullptr;
    case '\f':
      return quoting == JsonQuoting::kVisible ? "\\f" : nullptr;
    default:
      return nullptr;
  }
}

bool IsPlainAscii(std::uint8_t b) {
  return b >= 0x20 && b < 0x7F && b != '"' && b != '\\';
}

void AppendRequired(std::string& out, std::string_view text) {
  for (const char ch : text) {
    const auto b = static_cast<std::uint8_t>(ch);
    if (const char* named = NamedEscape(b, JsonQuoting::kRequired)) {
      out += named;
    } else if (b < 0x20) {
      AppendUnicodeEscape(out, b);
    } else {
      out += ch;
    }
  }
}

void AppendVisible(std::string& out, std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto n = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < n) {
    // Runs of plain ASCII are copied in one go.
    std::int32_t run = i;
    while (run < n && IsPlainAscii(bytes[run])) ++run;
    if (run > i) {
      out.append(text.data() + i, static_cast<std::size_t>(run - i));
      i = run;
      continue;
    }
    const std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, n, c);
    if (const char* named = NamedEscape(c, JsonQuoting::kVisible)) {
      out += named;
    } else if (c < 0) {
      out += "\xEF\xBF\xBD";  // malformed UTF-8 is written as U+FFFD
    } else if (c < 0x20 || NeedsUnicodeEscape(c)) {
      AppendUnicodeEscape(out, static_cast<unsigned>(c));
    } else {
      out.append(text.data() + start, static_cast<std::size_t>(i - start));
    }
  }
}

}  // namespace

void AppendJsonQuoted(std::string& out, std::string_view text, JsonQuoting quoting) {
  out += '"';
  if (quoting == JsonQuoting::kVisible) {
    AppendVisible(out, text);
  } else {
    AppendRequired(out, text);
  }
  out += '"';
}

std::string JsonQuoted(std::string_view text, JsonQuoting quoting) {
  std::string out;
  out.reserve(text.size() + 2);
  AppendJsonQuoted(out, text, quoting);
  return out;
}

}  // namespace qinghe
