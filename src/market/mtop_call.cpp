#include "market/mtop_call.h"

#include <array>

#include "base/text_helpers.h"
#include "market/endpoints.h"

namespace qinghe {
namespace {

bool Contains(std::string_view text, std::string_view needle) {
  return text.find(needle) != std::string_view::npos;
}

// The jsonp argument: after the call's own start marker (or, for an answer carrying another
// callback, after the first "(" that follows "mtopjson") up to the last ")".
std::string_view JsonpPayload(const MtopCall& call, std::string_view answer) {
  std::size_t begin = answer.find(call.start_marker);
  if (begin != std::string_view::npos) {
    begin += call.start_marker.size();
  } else {
    const std::size_t name = answer.find("mtopjson");
    if (name == std::string_view::npos) return {};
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
  const int n = doc.GetCountPresent("ret");
  for (int i = 0; i < n; ++i) {
    if (i > 0) joined += ',';
    joined += doc.GetItemText(i, "ret");
  }
  return joined;
}

// Addresses of the gateway's security check pages.
bool IsCheckPageAddress(std::string_view url) {
  return Contains(url, "_____tmd_____") || Contains(url, "/punish");
}

bool IsLoginPageAddress(std::string_view url) {
  const std::size_t scheme_end = url.find("://");
  const std::string_view path =
      scheme_end == std::string_view::npos ? url : url.substr(scheme_end + 3);
  return Contains(path, "login.htm") || Contains(path, "/member/login") ||
         path.starts_with("login.");
}

struct CodeKind {
  std::string_view code;
  MarketStatus status;
  bool token = false;
};

// Matched against the joined ret texts, in this order.
constexpr std::array kCodeKinds = {
    CodeKind{"FAIL_SYS_USER_VALIDATE", MarketStatus::kVerificationNeeded},
    CodeKind{"RGV587_ERROR", MarketStatus::kVerificationNeeded},
    CodeKind{"FAIL_SYS_TOKEN_EXOIRED", MarketStatus::kLoginNeeded, true},
    CodeKind{"FAIL_SYS_TOKEN_EXPIRED", MarketStatus::kLoginNeeded, true},
    CodeKind{"FAIL_SYS_TOKEN_EMPTY", MarketStatus::kLoginNeeded, true},
    CodeKind{"FAIL_SYS_ILLEGAL_ACCESS", MarketStatus::kLoginNeeded, true},
    CodeKind{"FAIL_SYS_SESSION_EXPIRED", MarketStatus::kLoginNeeded},
    CodeKind{"FAIL_SYS_SID_INVALID", MarketStatus::kLoginNeeded},
    CodeKind{"AUTH_REJECT", MarketStatus::kLoginNeeded},
    CodeKind{"NEED_LOGIN", MarketStatus::kLoginNeeded},
    CodeKind{"FAIL_SYS_TRAFFIC_LIMIT", MarketStatus::kRateLimited},
    CodeKind{"FAIL_SYS_FLOWLIMIT", MarketStatus::kRateLimited},
    CodeKind{"FAIL_SYS_APPKEY_NOT_EXIST", MarketStatus::kAppKeyUnknown},
};

bool SaysItemGone(std::string_view ret) {
  return Contains(ret, "ITEM_NOT_FOUND") || Contains(ret, "ITEM_NOT_EXIST") ||
         Contains(ret, "FAIL_BIZ_ITEM_DEL_NOT_FOUND") ||
         (Contains(ret, "ERRCODE_QUERY_DETAIL_FAIL") && Contains(ret, "宝贝不存在"));
}

// A security check at `url`, which is kept only when it may be opened (IsMarketCheckAddress);
// another address is kept apart so the log can say why nothing was opened.
MtopAnswerCheck Verification(std::string url, std::string_view market_origin,
                             std::string ret = {}) {
  MtopAnswerCheck check;
  check.status = MarketStatus::kVerificationNeeded;
  if (IsMarketCheckAddress(url, market_origin)) {
    check.verify_url = std::move(url);
  } else {
    check.refused_verify_url = std::move(url);
  }
  check.ret = std::move(ret);
  return check;
}

}  // namespace

std::string MtopUrl(const MtopCall& call, std::string_view h5_origin, std::string_view app_key,
                    std::string_view t, std::string_view sign, std::string_view data) {
  std::string url;
  url.reserve(h5_origin.size() + call.path.size() + call.jsv.size() + app_key.size() + t.size() +
              sign.size() + call.query_tail.size() + 3 * data.size() + 32);
  url.append(h5_origin)
      .append(call.path)
      .append("?")
      .append(call.jsv)
      .append("&appKey=")
      .append(app_key)
      .append("&t=")
      .append(t)
      .append("&sign=")
      .append(sign)
      .append(call.query_tail)
      .append(UrlEncode(data, /*keep_unreserved=*/true, /*utf8=*/true));
  return url;
}

MtopAnswerCheck CheckMtopAnswer(const MtopCall& call, std::string_view answer,
                                std::string_view final_url, std::string_view market_origin) {
  if (IsCheckPageAddress(final_url)) return Verification(std::string(final_url), market_origin);
  if (IsLoginPageAddress(final_url)) {
    MtopAnswerCheck check;
    check.status = MarketStatus::kLoginNeeded;
    return check;
  }

  MtopAnswerCheck check;
  JsonDocument whole;
  if (!whole.Parse(JsonpPayload(call, answer))) {
    // A blocked client gets a whole plain JSON object carrying rgv587_flag. Any other text that
    // does not parse is a failed call, whatever words it holds: a cut answer can end inside an
    // item title that names a check page.
    if (JsonDocument plain; Contains(answer, "rgv587_flag") && plain.Parse(answer) &&
                            plain.GetType() == JsonValueType::kObject &&
                            !plain.GetText("rgv587_flag").empty()) {
      return Verification(plain.GetText("url"), market_origin);
    }
    if (Contains(answer, "令牌为空") || Contains(answer, "非法请求")) {
      check.status = MarketStatus::kLoginNeeded;
      check.token_refused = true;
    } else {
      check.status = MarketStatus::kFailed;
    }
    // A cut answer may still show what the gateway said before the cut.
    check.ret = TextBetween(answer, "\"ret\":[", "]");
    return check;
  }

  check.ret = JoinRet(whole);
  if (whole.GetText("ret[0]").starts_with("SUCCESS")) {
    check.status = MarketStatus::kOk;
    check.answer = std::move(whole);
    return check;
  }
  for (const CodeKind& kind : kCodeKinds) {
    if (!Contains(check.ret, kind.code)) continue;
    if (kind.status == MarketStatus::kVerificationNeeded) {
      return Verification(whole.GetText("data.url"), market_origin, std::move(check.ret));
    }
    check.status = kind.status;
    check.token_refused = kind.token;
    return check;
  }
  if (Contains(check.ret, kApiNotFoundCode)) {
    check.retired = true;
    check.status = MarketStatus::kFailed;
    return check;
  }
  check.status =
      (call.item_details || call.path == kItemDetailsCall.path) && SaysItemGone(check.ret)
          ? MarketStatus::kItemGone
          : MarketStatus::kFailed;
  return check;
}

}  // namespace qinghe
