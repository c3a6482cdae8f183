// JsonDocument: parse a gateway-like answer, then read it through paths taken from the input,
// as the new-arrival walk and the details refresh do with the paths they build.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "data/json_document.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  // A few short paths first, then the JSON text from the rest of the input.
  std::string paths[4];
  for (std::string& path : paths) path = in.ConsumeRandomLengthString(48);
  const std::string text = in.ConsumeRemainingBytesAsString();

  qinghe::JsonDocument doc;
  const bool parsed = doc.Parse(text);
  if (!parsed) {
    // A failed parse leaves nothing readable behind.
    FUZZ_CHECK(doc.GetText("data").empty());
    FUZZ_CHECK(doc.GetCount("data.list") == 0);
  }

  // The fixed reads of the list walk and the details refresh.
  const int rows = doc.GetCount("data.list");
  for (int r = 0; r < rows && r < 8; ++r) {
    const std::string row = "data.list[" + std::to_string(r) + "].";
    for (const char* side : {"firstItem", "secondItem"}) {
      for (const char* member : {".itemId", ".title", ".itemPic", ".price", ".time"}) {
        (void)doc.GetText(row + side + member);
      }
    }
  }
  const std::string inner_text = doc.GetText("data.apiStack[0].value");
  qinghe::JsonDocument inner;
  if (inner.Parse(inner_text)) {
    (void)inner.GetText("price.transmitPrice.priceText");
    (void)inner.GetText("item.vagueSellCount");
  }

  // Paths from the input, through every kind of read.
  for (const std::string& path : paths) {
    (void)doc.GetText(path);
    (void)doc.GetText(path, /*as_json=*/true);
    (void)doc.GetCount(path);
    (void)doc.GetType(path);
    (void)doc.GetKeys(path);
    (void)doc.GetNumber(path);
    (void)doc.HasMember(path);
    (void)doc.GetMemberJson(path);
    (void)doc.GetItemText(1, path);
    const qinghe::JsonDocument part = doc.GetObject(path);
    (void)part.ToJson();
  }
  (void)doc.ToJson();
  return 0;
}
