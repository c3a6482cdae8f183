/*
 * Sends one signed gateway call and acts on how CheckMtopAnswer judged each answer, and it also
 * fetches the token that signing needs. MtopGet loops over attempts. Each attempt takes a session
 * snapshot, signs with MtopSign, sends through HttpObjectRequest, merges the answer's cookies back
 * into the session and then classifies the answer. Token renewal, the key switch, a passed
 * verification and a traffic wait each resend under their own counter, and any other outcome ends
 * the call through ReportRefusal. FetchMtopToken sets the session's token, which every later
 * snapshot reads.
 */
#include "market/mtop_get.h"

#include <string>
#include <utility>

#include "base/text_helpers.h"
#include "market/mtop_sign.h"
#include "market/verification_gate.h"
#include "ports/worker_events.h"
#include "store/settings_store.h"
#include "store/store.h"
#include "web/http_object_request.h"
#include "web/session.h"

namespace qinghe {
namespace {

// Attempts of one call, whatever their reasons: token renewals, one key switch and the traffic
// waits all fit well within it; it only bounds the loop.
constexpr int kMaxAttempts = kMaxTokenRenewals + kMaxTrafficRefusals + kMaxVerifications + 4;

// A check whose address is not on the marketplace: it is named, never opened.
constexpr std::string_view kUntrustedCheckAddressLine =
    "需要安全验证，但验证地址不在淘宝网站上，未打开：";

// A null calm is allowed; the refusal is then not counted.
void NoteRefusal(const MarketContext& context) {
  if (context.calm) context.calm->NoteRefusal();
}

// A security check met by a call, handed to the verification gate. True when the user passed it
// and the call may be sent again; false when the run has to end.
bool PassVerification(const MarketContext& context, const MtopAnswerCheck& check,
                      std::string_view log_prefix) {
  const std::string prefix(log_prefix);
  WriteMarketLog(context, prefix + "需要安全验证，暂停获取，等待验证通过：" + check.verify_url);
  if (context.verification->AwaitPassed(check.verify_url, context.unattended, context.stop)) {
    WriteMarketLog(context, "安全验证已通过，继续获取");
    return true;
  }
  // A stop also ends the wait with false, but only a check that was not passed gets a log line.
  if (!context.stop.stop_requested()) WriteMarketLog(context, prefix + "安全验证未通过");
  return false;
}

// Why a call that got no gateway answer failed, for its log line.
std::string FailureDetail(const HttpObjectResult& answer) {
  // Status 0 stands for no HTTP answer at all; the request's own reason is shown when it gave one.
  if (answer.status == 0) {
    return answer.failure_reason.empty() ? "（网络请求失败）" : "（" + answer.failure_reason + "）";
  }
  // A 200 adds no detail; the caller asks for one only when no ret text was recovered.
  if (answer.status != 200) return "（HTTP " + std::to_string(answer.status) + "）";
  return {};
}

// Logs the refusal of a call by its kind and, for a login problem, tells that a login is needed.
void ReportRefusal(const MarketContext& context, const MtopAnswerCheck& check,
                   const HttpObjectResult& answer, std::string_view log_prefix,
                   std::string_view app_key) {
  const std::string prefix(log_prefix);
  // Statuses that are no refusal return before the ret line and the notice, and every other case
  // falls through to them.
  switch (check.status) {
    case MarketStatus::kLoginNeeded:
      WriteMarketLog(context, prefix + "可能登陆失效");
      break;
    case MarketStatus::kVerificationNeeded:
      // An address the answer named but that may not be opened is only named, and the instruction
      // to pass the check in the window is skipped.
      if (!check.refused_verify_url.empty()) {
        WriteMarketLog(context,
                       prefix + std::string(kUntrustedCheckAddressLine) + check.refused_verify_url);
        break;
      }
      WriteMarketLog(context,
                     prefix + "需要安全验证：请在窗口中打开并通过验证后再运行 " +
                         (check.verify_url.empty() ? "（网关未给出验证地址）" : check.verify_url));
      break;
    case MarketStatus::kRateLimited:
      // Reached only on the kMaxTrafficRefusals-th refusal in a row, so the count in the message
      // is the loop's limit.
      WriteMarketLog(context, prefix + "请求过于频繁，连续" + std::to_string(kMaxTrafficRefusals) +
                                  "次被网关限流，停止获取");
      break;
    case MarketStatus::kAppKeyUnknown:
      WriteMarketLog(context, prefix + "应用密钥" + std::string(app_key) + "不被网关接受");
      break;
    case MarketStatus::kFailed:
      // The transport detail appears only without ret text, because ret text gets its own line
      // below.
      WriteMarketLog(context, prefix + "获取数据失败" +
                                  (check.ret.empty() ? FailureDetail(answer) : std::string()));
      break;
    case MarketStatus::kOk:
    case MarketStatus::kItemGone:
    case MarketStatus::kStopped:
      return;
  }
  if (!check.ret.empty()) WriteMarketLog(context, prefix + " ret:" + check.ret);
  // Only a login problem raises a user notice; other refusals are logged only.
  if (check.status == MarketStatus::kLoginNeeded) {
    ReportMarketNotice(context, MarketNotice::kLoginNeeded);
  }
}

}  // namespace

MtopResult MtopGet(const MarketContext& context, const MtopCall& call, std::string_view data,
                   std::string_view log_prefix, bool quiet_when_retired) {
  Session& session = *context.session;
  // Each retry kind has its own limit per call, and kMaxAttempts bounds their sum.
  int renewals = 0;
  int traffic_refusals = 0;
  int verifications = 0;
  bool switched_key = false;
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    if (context.stop.stop_requested()) return {MarketStatus::kStopped, {}, {}};
    // The cookies the gateway's address may receive (none over plain http to another
    // machine), and the token they belong with.
    const Session::Snapshot snapshot =
        session.GetFor(context.endpoints.h5_api + std::string(call.path));
    const std::string app_key = session.AppKey();
    const std::string t = CurrentTimestamp();
    const std::optional<std::string> sign = MtopSign(snapshot.token, data, t, app_key);
    // MtopSign fails only when MD5 is unavailable, so a retry cannot help and the call ends at
    // once with the default kFailed result.
    if (!sign) {
      WriteMarketLog(context, std::string(log_prefix) + "获取数据失败（无法计算签名：MD5 不可用）");
      return {};
    }

    HttpObjectParams params;
    params.url = MtopUrl(call, context.endpoints.h5_api, app_key, t, *sign, data);
    params.method = HttpMethod::kGet;
    params.cookies = snapshot.cookies;
    params.merge_cookies = false;  // merged into the session below, under its lock
    // Cookies set on redirect hops reach the merge too, and one of them may carry a new _m_h5_tk.
    params.keep_redirect_cookies = true;
    params.timeout_seconds = context.timeout_seconds;
    params.stop = context.stop;
    params.extra_ca_file = context.extra_ca_file;
    params.transport = context.transport;
    params.referer = std::string(kGatewayReferer);
    params.user_agent = context.endpoints.user_agent;
    const HttpObjectResult answer = HttpObjectRequest(params);
    // A stop during the request wins over whatever the answer says.
    if (context.stop.stop_requested()) return {MarketStatus::kStopped, {}, {}};
    // The merge must come before the token check below: a refused token counts as renewable only
    // if this merge changed the session's token.
    session.MergeAnswerCookies(params.url, answer.set_cookies, true);

    MtopAnswerCheck check =
        CheckMtopAnswer(call, answer.body, answer.final_url, context.endpoints.h5_api);
    // HTTP 404 or 410 marks the API retired whatever the body said.
    if (answer.status == 404 || answer.status == 410) {
      check.status = MarketStatus::kFailed;
      check.retired = true;
    }
    // The retirement is returned unlogged so the caller can try another route.
    if (check.retired && quiet_when_retired) {
      MtopResult retired{MarketStatus::kFailed, {}, std::move(check.ret)};
      retired.retired = true;
      return retired;
    }
    if (check.status == MarketStatus::kOk) {
      // The key is stored only if this call switched to it and the gateway then accepted it; for
      // example, the default key is refused, the call switches to kH5PagesAppKey and the next
      // attempt is kOk, so "app_key" is written as kH5PagesAppKey.
      if (switched_key && context.db != nullptr) {
        context.db->WriteSetting(kAppKeySettingKey, app_key);
        WriteMarketLog(context, "使用应用密钥" + app_key);
      }
      return {MarketStatus::kOk, std::move(check.answer), std::move(check.ret)};
    }
    // If the answer brought no new token, a resend would be signed the same way, so the call falls
    // through and ends as login needed.
    if (check.token_refused && renewals < kMaxTokenRenewals &&
        session.MtopToken() != snapshot.token) {
      ++renewals;  // the answer carried a new token: sign again with it
      continue;
    }
    // The switch happens at most once and never away from kH5PagesAppKey, so two unknown keys
    // cannot alternate.
    if (check.status == MarketStatus::kAppKeyUnknown && !switched_key &&
        app_key != kH5PagesAppKey) {
      WriteMarketLog(context,
                     "应用密钥" + app_key + "不被网关接受，改用" + std::string(kH5PagesAppKey));
      session.SetAppKey(std::string(kH5PagesAppKey));
      switched_key = true;
      continue;
    }
    if (check.status == MarketStatus::kRateLimited ||
        check.status == MarketStatus::kVerificationNeeded) {
      NoteRefusal(context);
    }
    // Without a gate, an address that may be opened, or passes left, a check ends the call and is
    // reported.
    if (check.status == MarketStatus::kVerificationNeeded && context.verification != nullptr &&
        !check.verify_url.empty() && verifications < kMaxVerifications) {
      ++verifications;
      if (PassVerification(context, check, log_prefix)) continue;
      if (context.stop.stop_requested()) return {MarketStatus::kStopped, {}, {}};
      return {check.status, {}, std::move(check.ret)};
    }
    // The count is increased before it is compared: with kMaxTrafficRefusals at 4, refusals 1 to 3
    // wait and resend, and the fourth ends the call as rate limited.
    if (check.status == MarketStatus::kRateLimited && ++traffic_refusals < kMaxTrafficRefusals) {
      const std::chrono::milliseconds wait =
          BackoffWait(context.backoff_base, traffic_refusals, DrawJitter());
      WriteMarketLog(context, std::string(log_prefix) + "请求过于频繁，等待" + SecondsText(wait) +
                                  "秒后重试 ret:" + check.ret);
      if (!StoppableWait(context, wait)) return {MarketStatus::kStopped, {}, {}};
      continue;
    }
    // An item gone is left for the caller to log.
    if (check.status != MarketStatus::kItemGone) {
      ReportRefusal(context, check, answer, log_prefix, app_key);
    }
    MtopResult result{check.status, {}, std::move(check.ret)};
    result.retired = check.retired;
    return result;
  }
  // Reached only when every one of kMaxAttempts attempts resent: 2 + 4 + 2 + 4 = 12 with the
  // header's limits.
  WriteMarketLog(context, std::string(log_prefix) + "获取数据失败（重试次数已用完）");
  return {};
}

std::string MtopTokenUrl(std::string_view h5_origin, std::string_view app_key) {
  // The token call is unsigned: t and sign are sent empty.
  return std::string(h5_origin) +
         "/h5/mtop.taobao.baichuan.smb.get/1.0/?jsv=2.4.0&appKey=" + std::string(app_key) +
         "&t=&sign=&api=mtop.taobao.baichuan.smb.get&v=1.0&type=originaljson&dataType=jsonp"
         "&timeout=10000";
}

std::string FetchMtopToken(Session& session, const Endpoints& endpoints,
                           const std::stop_token& stop, int timeout_seconds,
                           const std::string& extra_ca_file, Transport* transport) {
  HttpObjectParams params;
  params.transport = transport;
  params.url = MtopTokenUrl(endpoints.h5_api, session.AppKey());
  params.method = HttpMethod::kPost;  // with an empty body
  params.timeout_seconds = timeout_seconds;
  params.stop = stop;
  params.extra_ca_file = extra_ca_file;
  params.referer = std::string(kGatewayReferer);
  params.user_agent = endpoints.user_agent;
  const HttpObjectResult answer = HttpObjectRequest(std::move(params), session);
  // After a stop, the session's current token is returned and the answer is not read.
  if (stop.stop_requested()) return session.MtopToken();
  // The answer's cookie text is used when it has one, else the session's. For example,
  // "_m_h5_tk=abc_123" gives the token "abc".
  const std::string merged = answer.cookies.value_or(session.SessionCookies());
  std::string token = TextBetween(merged, "_m_h5_tk=", "_");
  // An empty result is stored as well, replacing any earlier token.
  session.SetMtopToken(token);
  return token;
}

}  // namespace qinghe
