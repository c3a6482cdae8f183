#pragma once

#include <httplib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "answer.h"
#include "sim_context.h"

namespace qinghe::sim {

// The marketplace's defences against clients that are not a browser (--browser-only):
//  - the page origin "/" runs a script that sets the anti-bot cookie kAntiBotCookie from the
//    browser's own User-Agent and the time, and renews it every kAntiBotRefreshMs;
//  - the gateway (token call and both signed calls) and the shop search refuse a request that
//    lacks Sec-Fetch-Mode: cors or a fresh anti-bot cookie made for its own User-Agent: the
//    gateway with a security check naming a deny address, the search with a captcha page;
//  - a details call without an x5sec cookie the simulator handed out is answered with a page
//    whose script sets x5sec and then goes back to the call's own address.

inline constexpr std::string_view kAntiBotCookie = "isg";
// How long an anti-bot cookie counts as fresh, and how often the page script renews it.
inline constexpr int64_t kAntiBotFreshMs = 60'000;
inline constexpr int64_t kAntiBotRefreshMs = 10'000;

// The anti-bot cookie value for a User-Agent at a time: "<ms>-<8 hex digits>", the digits a
// 32-bit FNV-1a hash of the User-Agent's UTF-8 bytes, "|" and the decimal time.
std::string AntiBotValue(std::string_view user_agent, int64_t time_ms);

// Whether `value` is an anti-bot cookie made for `user_agent` no more than kAntiBotFreshMs
// before (or after) `now_ms`.
bool AntiBotFresh(std::string_view value, std::string_view user_agent, int64_t now_ms);

// The x5sec value the details script page sets.
std::string ScriptPageX5sec(uint64_t seed);

// The page at "/": the marketplace's H5 home. With `browser_only`, it carries the script that
// sets and renews the anti-bot cookie.
Answer OriginPage(bool browser_only);

// The refusal of a marketplace request of this kind under --browser-only, or nothing when the
// request may go on. Covers the anti-bot check and the details script page.
std::optional<Answer> BrowserGuard(const SimContext& ctx, RequestKind kind,
                                   const httplib::Request& req);

}  // namespace qinghe::sim
