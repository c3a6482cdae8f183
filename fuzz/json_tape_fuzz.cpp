// A parsed answer is read from simdjson's tape until the first write turns it into the tree.
// This target holds the two side by side: both must accept the same texts and give the same
// result for every read, through paths taken from the input.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "base/encoding.h"
#include "data/json_document.h"
#include "data/json_value.h"
#include "fuzz_check.h"

namespace {

bool SameNumber(double a, double b) {
  return a == b || (std::isnan(a) && std::isnan(b));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  std::string paths[4];
  for (std::string& path : paths) path = in.ConsumeRandomLengthString(48);
  const std::string text = in.ConsumeRemainingBytesAsString();

  qinghe::JsonDocument tape;
  const bool tape_parsed = tape.Parse(text);
  // A document mends invalid UTF-8 into U+FFFD before either reader sees the text, so the tree
  // reader is asked about the mended text too.
  const auto parsed =
      qinghe::json_detail::ParseJsonText(qinghe::ValidUtf8(text), qinghe::JsonDocument::kMaxDepth);
  const bool tree_parsed = parsed && !parsed->is_null() && !parsed->is_discarded();
  FUZZ_CHECK(tape_parsed == tree_parsed);
  if (!tape_parsed) return 0;

  qinghe::JsonDocument tree;
  FUZZ_CHECK(tree.Parse(text));
  qinghe::json_detail::EditableRoot(*tree.GetEngine());
  FUZZ_CHECK(tape.ToJson() == tree.ToJson());

  for (const std::string& path : paths) {
    FUZZ_CHECK(tape.GetText(path) == tree.GetText(path));
    FUZZ_CHECK(tape.GetText(path, true) == tree.GetText(path, true));
    FUZZ_CHECK(tape.GetType(path) == tree.GetType(path));
    FUZZ_CHECK(tape.GetCount(path) == tree.GetCount(path));
    FUZZ_CHECK(tape.GetKeys(path) == tree.GetKeys(path));
    FUZZ_CHECK(tape.HasMember(path) == tree.HasMember(path));
    FUZZ_CHECK(SameNumber(tape.GetNumber(path), tree.GetNumber(path)));
    FUZZ_CHECK(tape.GetMemberJson(path) == tree.GetMemberJson(path));
    FUZZ_CHECK(tape.GetItemText(1, path) == tree.GetItemText(1, path));
  }
  return 0;
}
