// The gateway answer check and jsonp unwrapping of both signed calls.
#include <cstdint>
#include <string>
#include <string_view>

#include "data/json_document.h"
#include "fuzz_check.h"
#include "market/mtop_call.h"

namespace {

void Check(const qinghe::MtopCall& call, std::string_view answer) {
  const qinghe::MtopAnswerCheck check = qinghe::CheckMtopAnswer(call, answer);
  if (check.verdict == qinghe::MtopAnswerVerdict::kAccepted) {
    // The data text is the piece between the markers with the closing text standing in.
    FUZZ_CHECK(std::string_view(check.json).ends_with(call.closing));
    FUZZ_CHECK(answer.find("mtopjson") != std::string_view::npos);
    qinghe::JsonDocument doc;
    if (doc.Parse(check.json)) (void)doc.GetCount("data.list");
  } else {
    FUZZ_CHECK(check.json.empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  Check(qinghe::kNewArrivalListCall, answer);
  Check(qinghe::kItemDetailsCall, answer);
  return 0;
}
