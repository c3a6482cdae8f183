/*
 * Text helpers for the simulator: an MD5 digest in hex, UTF-8 decoding into code points, UTF-8 to
 * GBK with character references for what GBK lacks, cookie and query splitting, and local time
 * formatting.
 */
#include "text_util.h"

#include <openssl/evp.h>

#include <ctime>

#include "base/encoding.h"

namespace qinghe::sim {

std::string Md5Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // On success EVP_md5 sets length to 16, so the result has 32 digits, high nibble first: a digest
  // byte 0xab gives "ab".
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0xf];
  }
  return out;
}

std::vector<std::pair<uint32_t, std::string_view>> SplitCodePoints(std::string_view utf8) {
  std::vector<std::pair<uint32_t, std::string_view>> out;
  size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // Continuation bytes 0x80..0xbf, and the bytes 0xc0, 0xc1 and 0xf5..0xff, get no length and
    // come out as U+FFFD.
    size_t length = 0;  // 0: a byte that cannot start a character
    uint32_t cp = lead;
    if (lead < 0x80) {
      length = 1;
    } else if (lead >= 0xc2 && lead < 0xe0) {
      length = 2;
      cp = lead & 0x1f;
    } else if (lead >= 0xe0 && lead < 0xf0) {
      length = 3;
      cp = lead & 0x0f;
    } else if (lead >= 0xf0 && lead < 0xf5) {
      length = 4;
      cp = lead & 0x07;
    }
    // A sequence cut short by the end of the text, or whose following bytes are not 10xxxxxx, is
    // invalid too. Only its lead byte is replaced, and decoding restarts at the next byte.
    // Example: C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    bool valid = length > 0 && i + length <= utf8.size();
    for (size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      valid = (next & 0xc0) == 0x80;
      cp = (cp << 6) | (next & 0x3f);
    }
    if (!valid) {
      out.emplace_back(0xfffd, utf8.substr(i, 1));
      ++i;
      continue;
    }
    out.emplace_back(cp, utf8.substr(i, length));
    i += length;
  }
  return out;
}

std::string Utf8ToGbkWithReferences(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (const auto& [cp, bytes] : SplitCodePoints(utf8)) {
    if (cp < 0x80) {
      out += bytes;
      continue;
    }
    const std::string gbk = Utf8ToGbk(bytes);
    // An empty result or a lone "?" from the converter counts as unrepresentable, so the character
    // is written as its decimal code point instead, e.g. U+1F600 as "&#128512;".
    if (gbk.empty() || gbk == "?") {
      out += "&#" + std::to_string(cp) + ";";
    } else {
      out += gbk;
    }
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> ParseCookieHeader(std::string_view header) {
  std::vector<std::pair<std::string, std::string>> out;
  auto trim = [](std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
  };
  size_t start = 0;
  // Looping while start <= size keeps the last segment after the final ';'. Empty segments such as
  // those in ";;" are skipped, and an empty header gives no pairs.
  while (start <= header.size()) {
    size_t end = header.find(';', start);
    if (end == std::string_view::npos) end = header.size();
    const std::string_view item = trim(header.substr(start, end - start));
    if (!item.empty()) {
      const size_t eq = item.find('=');
      if (eq == std::string_view::npos) {
        out.emplace_back(std::string(item), std::string());
      } else {
        // The whole item is trimmed but the text after '=' is not, so "a= 1" gives the value " 1".
        out.emplace_back(std::string(trim(item.substr(0, eq))), std::string(item.substr(eq + 1)));
      }
    }
    start = end + 1;
  }
  return out;
}

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
               HexValue(text[i + 2]) >= 0) {
      // Reached only when two hex digits follow the '%'; otherwise, as with "%4" or "%zz", the '%'
      // is copied literally.
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> ParseQueryText(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t start = 0;
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view item = query.substr(start, end - start);
    if (!item.empty()) {
      // Only the first '=' splits, so "a=b=c" gives name "a" and value "b=c". Decoding happens
      // after splitting, so an encoded "%26" or "%3D" does not split.
      const size_t eq = item.find('=');
      if (eq == std::string_view::npos) {
        out.emplace_back(PercentDecode(item), std::string());
      } else {
        out.emplace_back(PercentDecode(item.substr(0, eq)), PercentDecode(item.substr(eq + 1)));
      }
    }
    start = end + 1;
  }
  return out;
}

std::string LocalDateTimeText(int64_t unix_seconds) {
  const auto t = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  // Uses the process's local time zone; the 19-character result fits the buffer.
  localtime_r(&t, &tm);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &tm);
  return buffer;
}

}  // namespace qinghe::sim
