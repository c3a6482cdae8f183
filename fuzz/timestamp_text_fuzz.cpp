// TimestampToDateText over any text an answer's "time" member may hold.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/date_time.h"
#include "base/js_number.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view s(reinterpret_cast<const char*>(data), size);
  const std::string text = qinghe::TimestampToDateText(s);
  // Either nothing or the full time stamp "yyyy-MM-dd HH:mm:ss".
  if (!text.empty()) {
    FUZZ_CHECK(text.size() == 19);
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (i == 4 || i == 7) {
        FUZZ_CHECK(c == '-');
      } else if (i == 10) {
        FUZZ_CHECK(c == ' ');
      } else if (i == 13 || i == 16) {
        FUZZ_CHECK(c == ':');
      } else {
        FUZZ_CHECK(c >= '0' && c <= '9');
      }
    }
    // What is stored is read back by the one date parser, and its date part is what the
    // new-arrival tables compare: a stamp that fails either would be stored but never found.
    FUZZ_CHECK(qinghe::DateTime::Parse(text).has_value());
    FUZZ_CHECK(qinghe::DatePartOf(text) == text.substr(0, 10));
  }
  (void)qinghe::JsStringToNumber(s);
  return 0;
}
