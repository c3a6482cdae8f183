/*
 * Runs the token fetch in the background on a private Session seeded with a copy of the cookie
 * text. It returns the token together with only the cookie items the answer added or changed.
 */
#include "app/login/login_token_call.h"

#include <set>
#include <utility>

#include "market/mtop_get.h"
#include "web/cookie_text.h"
#include "web/session.h"

namespace qinghe {
namespace {

std::vector<std::string_view> CookieItems(std::string_view text) {
  std::vector<std::string_view> items;
  while (!text.empty()) {
    const size_t end = text.find(kCookieSeparator);
    const std::string_view item = text.substr(0, end);
    // Empty items, such as one left by two separators in a row, are dropped.
    if (!item.empty()) items.push_back(item);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + kCookieSeparator.size());
  }
  return items;
}

}  // namespace

std::string ChangedCookieItems(std::string_view before, std::string_view after) {
  const std::vector<std::string_view> old_items = CookieItems(before);
  // Whole items are compared, so "a=1" against "a=2" counts as changed. For before "a=1; b=2" and
  // after "a=1; b=3; c=4", the result is "b=3; c=4". Removed cookies are not reported.
  const std::set<std::string_view> known(old_items.begin(), old_items.end());
  std::string changed;
  for (const std::string_view item : CookieItems(after)) {
    if (known.contains(item)) continue;
    if (!changed.empty()) changed += kCookieSeparator;
    changed += item;
  }
  return changed;
}

TokenCall::TokenCall(QObject* context, std::string cookies, Endpoints endpoints,
                     int timeout_seconds, std::function<void(TokenCallResult)> done)
    : work_(context) {
  work_.Start(
      [cookies = std::move(cookies), endpoints = std::move(endpoints),
       timeout_seconds](const std::stop_token& stop) {
        // A fresh Session per call, so the window's own session is not touched while the call
        // runs.
        Session call_session;
        call_session.SetSessionCookies(cookies);
        TokenCallResult result;
        result.token = FetchMtopToken(call_session, endpoints, stop, timeout_seconds);
        result.received_cookies = ChangedCookieItems(cookies, call_session.SessionCookies());
        return result;
      },
      std::move(done));
}

}  // namespace qinghe
