#pragma once

#include <stop_token>
#include <string>
#include <string_view>

#include "market/market_context.h"
#include "market/mtop_call.h"

namespace qinghe {

struct MtopGetResult {
  bool ok = false;
  std::string json;  // the answer's data text when ok
};

// The signed gateway call: signs `data` with the session's token and a fresh time stamp, sends
// it with the session's cookies (merging the answer's cookies back), and judges the answer with
// CheckMtopAnswer. On a refused answer it logs log_prefix + "可能登陆失效" (a gateway refusal
// also logs log_prefix + " ret:" + the gateway's ret text), shows "请登陆淘宝账号" and waits for
// OK, then fails. A request ended by the stop fails without a word.
MtopGetResult MtopGet(const MarketContext& context, const MtopCall& call, std::string_view data,
                      std::string_view log_prefix);

// The unsigned token call: a POST that makes the gateway set the _m_h5_tk cookie. The token is
// the cookie value up to its first "_", read from the session's cookie text after the answer's
// cookies were merged in (so a token cookie the browser already had also counts). The session's
// token is set to it, also when it is empty, and it is returned.
std::string FetchMtopToken(Session& session, const Endpoints& endpoints,
                           const std::stop_token& stop = {}, int timeout_seconds = 0,
                           const std::string& extra_ca_file = {});

// The token call's address on the H5 API origin.
std::string MtopTokenUrl(std::string_view h5_origin);

}  // namespace qinghe
