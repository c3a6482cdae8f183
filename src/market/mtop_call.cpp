#include "market/mtop_call.h"

#include "data/json_document.h"
#include "web/text_helpers.h"

namespace qinghe {
namespace {

// The jsonp argument: after the call's own start marker (or, for an answer carrying another
// callback, after the first "(" that follows "mtopjson") up to the last ")".
std::string_view JsonpPayload(const MtopCall& call, std::string_view answer) {
  std::size_t begin = answer.find(call.start_marker);
  if (begin != std::string_view::npos) {
    begin += call.start_marker.size();
  } else {
    const std::size_t name = answer.find("mtopjson");
    begin = answer.find('(', name);
    if (begin == std::string_view::npos) return {};
    ++begin;
  }
  const std::size_t end = answer.rfind(')');
  if (end == std::string_view::npos || end < begin) return {};
  return answer.substr(begin, end - begin);
}

std::string JoinRet(const JsonDocument& doc) {
  if (doc.GetType("ret") != JsonValueType::kArray) return doc.GetText("ret");
  std::string joined;
  const int n = doc.GetCount("ret");
  for (int i = 0; i < n; ++i) {
    if (i > 0) joined += ',';
    joined += doc.GetItemText(i, "ret");
  }
  return joined;
}

}  // namespace

std::string MtopUrl(const MtopCall& call, std::string_view h5_origin, std::string_view t,
                    std::string_view sign, std::string_view data) {
  std::string url;
  url.reserve(h5_origin.size() + call.path.size() + call.query_head.size() + t.size() +
              sign.size() + call.query_tail.size() + 3 * data.size() + 8);
  url.append(h5_origin)
      .append(call.path)
      .append("?")
      .append(call.query_head)
      .append(t)
      .append("&sign=")
      .append(sign)
      .append(call.query_tail)
      .append(UrlEncode(data, /*keep_unreserved=*/true, /*utf8=*/true));
  return url;
}

MtopAnswerCheck CheckMtopAnswer(const MtopCall& call, std::string_view answer) {
  MtopAnswerCheck check;
  if (answer.find("令牌为空") != std::string_view::npos ||
      answer.find("非法请求") != std::string_view::npos ||
      answer.find("mtopjson") == std::string_view::npos) {
    check.verdict = MtopAnswerVerdict::kLoginRejected;
    return check;
  }

  JsonDocument whole;
  if (!whole.Parse(JsonpPayload(call, answer))) {
    check.verdict = MtopAnswerVerdict::kGatewayFailed;
    // A cut answer may still show what the gateway said before the cut.
    check.ret = TextBetween(answer, "\"ret\":[", "]");
    return check;
  }
  if (!whole.GetText("ret[0]").starts_with("SUCCESS")) {
    check.verdict = MtopAnswerVerdict::kGatewayFailed;
    check.ret = JoinRet(whole);
    return check;
  }

  check.verdict = MtopAnswerVerdict::kAccepted;
  check.json = TextBetween(answer, call.start_marker, call.end_marker);
  check.json += call.closing;
  return check;
}

}  // namespace qinghe
