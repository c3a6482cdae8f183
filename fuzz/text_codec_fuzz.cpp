// TextCodec::DecodeUtf8: HTML character references in arbitrary bytes, as the shop search
// answer's texts hold them.
#include <cstdint>
#include <string>
#include <string_view>

#include "data/text_codec.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Loading the reference names is the costly part; one codec serves every input, as one
  // serves a whole shop search answer.
  static qinghe::TextCodec codec = [] {
    qinghe::TextCodec c;
    c.Init();
    return c;
  }();
  codec.DecodeUtf8(bytes);
  const std::string text = codec.GetText();
  // GetText promises valid UTF-8 whatever the bytes were.
  FUZZ_CHECK(qinghe::fuzz::IsValidUtf8(text));
  (void)codec.GetUtf16();
  const std::string raw = codec.GetUtf8();
  // Decoding never lengthens a text: every reference needs at least "&" + two bytes + ";" and a
  // reference whose character takes four UTF-8 bytes is longer than that.
  FUZZ_CHECK(raw.size() <= bytes.size());

  codec.DecodeText(bytes);
  FUZZ_CHECK(qinghe::fuzz::IsValidUtf8(codec.GetText()));
  return 0;
}
