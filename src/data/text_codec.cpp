#include "data/text_codec.h"

#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstring>

namespace qinghe {

namespace {

constexpr EntityRow kEntityRows[] = {
#include "data/entity_table.inc"
};

// Bytes after the "&" that a reference may span: a name of up to 20 bytes and its ";".
constexpr std::size_t kWindow = 21;
constexpr std::int64_t kMaxCodePoint = 0x10FFFF;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of the digits in `digits` (base 10 or 16), saturated just above the largest code
// point so that an overlong number reads as out of range instead of wrapping. -1 when a byte is
// not a digit of the base or there are no digits.
std::int64_t ParseNumber(std::string_view digits, int base) {
  if (digits.empty()) return -1;
  std::int64_t value = 0;
  for (char c : digits) {
    const int d = base == 16 ? HexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
    if (d < 0) return -1;
    value = value * base + d;
    if (value > kMaxCodePoint) value = kMaxCodePoint + 1;
  }
  return value;
}

// Last "&" in bytes [from, to) of `in`, or npos.
std::size_t LastAmpersand(std::string_view in, std::size_t from, std::size_t to) {
  if (to <= from) return std::string_view::npos;
  const void* hit = memrchr(in.data() + from, '&', to - from);
  return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - in.data())
             : std::string_view::npos;
}

}  // namespace

std::span<const EntityRow> EntityTable() {
  return kEntityRows;
}

TextCodec::TextCodec() {
  Init();
}

void TextCodec::Init() {
  names_.Init();
  // Later rows replace earlier ones of the same name ("lang" and "rang").
  for (const EntityRow& row : kEntityRows) names_.Put(row.name, row.code_point);
}

void TextCodec::DecodeText(std::string_view text) {
  DecodeUtf8(text);
}

// Scans for "&", looks for the ";" within the window after it and replaces a recognised
// reference. The scan only ever moves forward over the input, so the output is built by
// appending the unchanged stretches and the replacements rather than moving the buffer's tail
// once per reference.
void TextCodec::DecodeUtf8(std::string_view bytes) {
  const std::string_view in = bytes.substr(0, bytes.find('\0'));
  const std::size_t length = in.size();
  buffer_.clear();
  buffer_.reserve(length);
  std::size_t copied = 0;  // input before this position is already in buffer_
  std::size_t p = 0;
  while (p < length) {
    const auto* amp = static_cast<const char*>(std::memchr(in.data() + p, '&', length - p));
    if (!amp) break;
    const std::size_t a = static_cast<std::size_t>(amp - in.data());
    const std::size_t after = length - a - 1;
    if (after < 3) break;  // too short for any reference: the rest stays as it is
    const std::size_t w = after >= kWindow ? a + kWindow + 1 : length;
    const auto* semi = static_cast<const char*>(std::memchr(in.data() + a + 1, ';', w - a - 1));
    if (!semi) {
      const std::size_t inner = LastAmpersand(in, a + 1, w);
      p = inner != std::string_view::npos ? inner : w;
      continue;
    }
    const std::size_t s = static_cast<std::size_t>(semi - in.data());
    p = s + 1;
    if (s - a < 3) continue;  // "&;" or "&x;": no reference
    const std::string_view body = in.substr(a + 1, s - a - 1);
    std::int64_t value = -1;
    if (body[0] == '#') {
      if (body[1] == 'x' || body[1] == 'X') {
        value = ParseNumber(body.substr(2), 16);
      } else if (body[1] >= '0' && body[1] <= '9') {
        value = ParseNumber(body.substr(1), 10);
      }
    } else {
      const std::int32_t code = names_.Get(body);
      if (code != 0) value = code;
    }
    if (value < 0) {
      // Not a reference: an "&" inside the body may start one, so the scan goes on from there.
      const std::size_t inner = LastAmpersand(in, a + 1, s);
      if (inner != std::string_view::npos) p = inner;
      continue;
    }
    buffer_.append(in.substr(copied, a - copied));
    std::array<char, 4> utf8{};
    const int n = EncodeCodePoint(static_cast<std::int32_t>(value), utf8);
    buffer_.append(utf8.data(), static_cast<std::size_t>(n));
    copied = s + 1;
  }
  buffer_.append(in.substr(copied));
}

std::string TextCodec::GetUtf8() const {
  return buffer_;
}

std::u16string TextCodec::GetUtf16() const {
  const std::string_view text = std::string_view(buffer_).substr(0, buffer_.find('\0'));
  const icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  return std::u16string(u.getBuffer(), static_cast<std::size_t>(u.length()));
}

std::string TextCodec::GetText() const {
  const std::string_view text = std::string_view(buffer_).substr(0, buffer_.find('\0'));
  std::string out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto n = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < n) {
    const std::int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, n, c);
    if (c < 0) {
      out.append("\xEF\xBF\xBD");  // U+FFFD for a malformed sequence
    } else {
      out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
  }
  return out;
}

int TextCodec::EncodeCodePoint(std::int32_t v, std::array<char, 4>& bytes) {
  if (v < 0 || v > kMaxCodePoint) return 0;
  const auto u = static_cast<std::uint32_t>(v);
  if (u <= 0x7F) {
    bytes[0] = static_cast<char>(u);
    return 1;
  }
  if (u <= 0x7FF) {
    bytes[0] = static_cast<char>(0xC0 | (u >> 6));
    bytes[1] = static_cast<char>(0x80 | (u & 0x3F));
    return 2;
  }
  if (u <= 0xFFFF) {
    bytes[0] = static_cast<char>(0xE0 | (u >> 12));
    bytes[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | (u & 0x3F));
    return 3;
  }
  bytes[0] = static_cast<char>(0xF0 | (u >> 18));
  bytes[1] = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
  bytes[2] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
  bytes[3] = static_cast<char>(0x80 | (u & 0x3F));
  return 4;
}

}  // namespace qinghe
