// UrlEncode over arbitrary bytes, in the UTF-8 form the signed calls use and the GBK form.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text_helpers.h"
#include "fuzz_check.h"

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // lower-case hex is never written
}

// The bytes a percent-encoded text stands for; false when it holds anything but the kept
// characters and %XX with upper-case hex digits.
bool Decode(std::string_view encoded, bool keep_unreserved, std::string* out) {
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    const char c = encoded[i];
    if (c == '%') {
      if (i + 2 >= encoded.size()) return false;  // "%" without two digits
      const int hi = HexValue(encoded[i + 1]);
      const int lo = HexValue(encoded[i + 2]);
      if (hi < 0 || lo < 0) return false;
      out->push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
      continue;
    }
    const bool unreserved = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                            (c >= 'a' && c <= 'z') || c == '-' || c == '.';
    if (!keep_unreserved || !unreserved) return false;
    out->push_back(c);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // UTF-8 form: decoding gives the bytes back exactly.
  for (const bool keep : {true, false}) {
    const std::string encoded = qinghe::UrlEncode(text, keep, /*utf8=*/true);
    std::string decoded;
    FUZZ_CHECK(Decode(encoded, keep, &decoded));
    FUZZ_CHECK(decoded == text);
  }

  // GBK form: well-formed output whatever the conversion made of the text.
  const std::string gbk = qinghe::UrlEncode(text, /*keep_unreserved=*/true, /*utf8=*/false);
  std::string decoded;
  FUZZ_CHECK(Decode(gbk, true, &decoded));
  return 0;
}
