// The gateway answer check and jsonp unwrapping of both signed calls.
#include <cstdint>
#include <string>
#include <string_view>

#include "data/json_document.h"
#include "fuzz_check.h"
#include "market/mtop_call.h"

namespace {

void Check(const qinghe::MtopCall& call, std::string_view answer) {
  const qinghe::MtopAnswerCheck check = qinghe::CheckMtopAnswer(call, answer, answer);
  if (check.status == qinghe::MarketStatus::kOk) {
    // Accepted answers are jsonp whose first ret text says SUCCESS.
    FUZZ_CHECK(answer.find("mtopjson") != std::string_view::npos);
    FUZZ_CHECK(check.answer.GetText("ret[0]").starts_with("SUCCESS"));
    FUZZ_CHECK(check.answer.GetCountPresent("data.list") <= check.answer.GetCount("data.list") ||
               check.answer.GetCountPresent("data.list") == 0);
  } else {
    FUZZ_CHECK(check.answer.GetCount("ret") == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  Check(qinghe::kNewArrivalListCall, answer);
  Check(qinghe::kItemDetailsCall, answer);
  return 0;
}
