// MergeCookies: an old cookie text and the cookies an answer sets, both from the input.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "web/cookie_text.h"

namespace {

std::vector<std::string_view> Items(std::string_view text) {
  std::vector<std::string_view> items;
  if (text.empty()) return items;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find("; ", from)) != std::string_view::npos; from = at + 2) {
    items.push_back(text.substr(from, at - from));
  }
  if (from < text.size()) items.push_back(text.substr(from));
  return items;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  std::string old_text = in.ConsumeRandomLengthString(1024);
  std::string new_text = in.ConsumeRemainingBytesAsString();

  const std::string merged = qinghe::MergeCookies(old_text, new_text);
  FUZZ_CHECK(old_text == merged);
  const std::vector<std::string_view> items = Items(merged);
  for (std::size_t i = 0; i < items.size(); ++i) {
    // A deleted cookie never survives a merge, and no item is there twice.
    FUZZ_CHECK(!items[i].ends_with("=deleted"));
    FUZZ_CHECK(std::find(items.begin() + static_cast<std::ptrdiff_t>(i) + 1, items.end(),
                         items[i]) == items.end());
  }

  (void)qinghe::CookieName(new_text);
  (void)qinghe::RemoveDuplicateItems(new_text, "; ");
  return 0;
}
