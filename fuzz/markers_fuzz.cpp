// The marker helpers (FindForward, FindBackward, TextBefore, TextAfter, TextBetween, TrimText)
// with texts, markers and start positions from the input.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "base/text_helpers.h"
#include "fuzz_check.h"

namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// A found position names a place where the marker really lies.
void CheckFound(std::string_view text, std::string_view marker, qinghe::TextPos pos,
                bool ignore_case) {
  if (pos == qinghe::kNotFound) return;
  FUZZ_CHECK(pos >= 1);
  const auto at = static_cast<std::size_t>(pos - 1);
  FUZZ_CHECK(at + marker.size() <= text.size());
  const std::string_view found = text.substr(at, marker.size());
  FUZZ_CHECK(ignore_case ? EqualNoCase(found, marker) : found == marker);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const bool ignore_case = in.ConsumeBool();
  const auto start = in.ConsumeIntegralInRange<qinghe::TextPos>(-300, 300);
  const std::string marker = in.ConsumeRandomLengthString(16);
  const std::string end_marker = in.ConsumeRandomLengthString(16);
  const std::string text = in.ConsumeRemainingBytesAsString();

  const qinghe::TextPos forward = qinghe::FindForward(text, marker, start, ignore_case);
  CheckFound(text, marker, forward, ignore_case);
  // An empty marker is found at position 1 wherever the search starts.
  if (forward != qinghe::kNotFound && !marker.empty()) FUZZ_CHECK(forward >= start);
  CheckFound(text, marker, qinghe::FindBackward(text, marker, start, ignore_case), ignore_case);
  CheckFound(text, marker, qinghe::FindBackward(text, marker, std::nullopt, ignore_case),
             ignore_case);

  // The cut texts are pieces of the text: a prefix, a suffix, or a piece inside it.
  const std::string before = qinghe::TextBefore(text, marker, start, ignore_case);
  FUZZ_CHECK(std::string_view(text).starts_with(before));
  const std::string after = qinghe::TextAfter(text, marker, start, ignore_case);
  FUZZ_CHECK(std::string_view(text).ends_with(after));
  const std::string between = qinghe::TextBetween(text, marker, end_marker, start, ignore_case);
  if (marker.find("#引号") == std::string::npos && end_marker.find("#引号") == std::string::npos) {
    FUZZ_CHECK(text.find(between) != std::string::npos);
  }

  const std::string trimmed = qinghe::TrimText(text);
  FUZZ_CHECK(text.find(trimmed) != std::string::npos);
  FUZZ_CHECK(qinghe::TrimText(trimmed) == trimmed);
  return 0;
}
