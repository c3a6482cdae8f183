#pragma once

#include <stop_token>
#include <string>
#include <string_view>

#include "data/json_document.h"
#include "market/market_context.h"
#include "market/market_status.h"
#include "market/mtop_call.h"

namespace qinghe {

// How often a signed call refused for its token is signed again with a renewed token and resent.
inline constexpr int kMaxTokenRenewals = 2;
// Traffic refusals of one call in a row that end it as rate limited (the waits come between).
inline constexpr int kMaxTrafficRefusals = 4;
// Security checks one call waits out through the verification gate before it gives up.
inline constexpr int kMaxVerifications = 2;

struct MtopResult {
  MarketStatus status = MarketStatus::kFailed;
  JsonDocument answer;  // kOk: the parsed answer object
  std::string ret;      // the gateway's ret texts, when it answered
  // The gateway no longer knows the call (FAIL_SYS_API_NOT_FOUNDED, HTTP 404 or 410); status
  // kFailed.
  bool retired = false;

  bool ok() const { return status == MarketStatus::kOk; }
};

// The signed gateway call. Each attempt takes the token and the cookie text as one snapshot of
// the session, signs `data` with the token, the session's application key and a fresh time
// stamp, sends it with those cookies and merges the answer's cookies back (the cookies of every
// redirect hop included; a new _m_h5_tk renews the session's token). Then, by the answer's kind:
//  - token refused and the session now holds another token: signed again and resent, at most
//    kMaxTokenRenewals times; otherwise login needed;
//  - application key unknown while signing with another key than kH5PagesAppKey: the session
//    switches to that key (logged), the call is resent, and once it is accepted the key is
//    remembered in the settings table;
//  - rate limited: waits BackoffWait (logged, ended by the stop) and resends; the
//    kMaxTrafficRefusals-th refusal in a row ends the call as rate limited;
//  - verification needed, with a verification gate and the check's address: the call waits
//    at the gate (logged) and is signed and sent again once the check was passed, at most
//    kMaxVerifications times; a check not passed ends the call as verification needed.
// A rate limit or a security check is noted in the context's GatewayCalm.
// Reports: login needed logs log_prefix + "可能登陆失效" and shows "请登陆淘宝账号"; every other
// refusal logs its own line (a verification names the check's address); a gateway answer adds
// log_prefix + " ret:" + its ret texts. An item gone is not reported here (its caller logs it).
// A request ended by the stop gives kStopped without a word.
// With `quiet_when_retired` a retired call is not reported either: its caller tries another
// route.
MtopResult MtopGet(const MarketContext& context, const MtopCall& call, std::string_view data,
                   std::string_view log_prefix, bool quiet_when_retired = false);

// The unsigned token call: a POST that makes the gateway set the _m_h5_tk cookie. The token is
// the cookie value up to its first "_", read from the session's cookie text after the answer's
// cookies were merged in (so a token cookie the browser already had also counts). The session's
// token is set to it, also when it is empty, and it is returned.
std::string FetchMtopToken(Session& session, const Endpoints& endpoints,
                           const std::stop_token& stop = {}, int timeout_seconds = 0,
                           const std::string& extra_ca_file = {}, Transport* transport = nullptr);

// The token call's address on the H5 API origin, carrying `app_key`.
std::string MtopTokenUrl(std::string_view h5_origin, std::string_view app_key);

// Key of the settings table row that remembers the application key the gateway accepted (or
// the one the user chose); a run starts with it.
inline constexpr std::string_view kAppKeySettingKey = "app_key";

}  // namespace qinghe
