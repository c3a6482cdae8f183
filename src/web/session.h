#pragma once

// The marketplace login of one run: the cookie text every marketplace request
// sends, the H5 token the signed calls use and the application key they sign
// with. Shared by the login window and the worker threads, so every access
// goes through a lock: a request works on a snapshot of the cookie text and
// folds the answer's cookies back in one atomic step.
//
// The gateway renews the token by setting a new _m_h5_tk cookie in an answer
// (mostly in the answer that refuses the old one); every merge of received
// cookies that carries _m_h5_tk therefore re-reads the token from it.
//
// The cookie text is the login as the Parts keep it. Beside it the session
// remembers, for every cookie an answer set, where that cookie may go (its
// Domain, Path, Secure flag and expiry), so a request gets only the cookies
// meant for its address (CookiesFor). Cookies that came as text (the login
// capture, a merged text) carry no such limits and go with every request the
// login may travel on.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web/set_cookie.h"

namespace qinghe {

// The application key the gateway calls sign with unless another was chosen.
inline constexpr std::string_view kDefaultAppKey = "30691825";

// The token a _m_h5_tk cookie value carries: the text before its first "_".
std::string TokenOfCookieValue(std::string_view value);

class Session {
 public:
  struct Snapshot {
    std::string cookies;
    std::string token;
  };

  std::string SessionCookies() const;
  void SetSessionCookies(std::string cookies);

  std::string MtopToken() const;
  void SetMtopToken(std::string token);

  // Both values read under one lock: a signed call signs with this token and sends these
  // cookies, so the two always belong together.
  Snapshot Get() const;
  // The same with the cookies a request to `url` may carry (CookiesFor).
  Snapshot GetFor(std::string_view url) const;

  // The cookie text a request to `url` sends: nothing when the login may not travel there
  // (CookiesMayTravelTo), else every cookie whose remembered scope admits the address at this
  // time (or that has no scope), in the text's order.
  std::string CookiesFor(std::string_view url) const;
  std::string CookiesFor(std::string_view url, std::int64_t now) const;

  // The application key signed calls carry (kDefaultAppKey until set).
  std::string AppKey() const;
  void SetAppKey(std::string app_key);
  // Both values replaced under one lock (the login capture).
  void Set(std::string cookies, std::string token);

  // Folds cookies received in an answer into the cookie text:
  // SessionCookies = MergeCookies(SessionCookies, received), under the lock,
  // so that a concurrent replacement of the text is merged into rather than
  // overwritten. With `strip_cookie_prefixes` set, every "Cookie:" is first
  // removed from the stored text. When `received` sets _m_h5_tk to a value,
  // the token becomes that value up to its first "_". Returns the merged text.
  std::string MergeReceivedCookies(std::string received, bool strip_cookie_prefixes = false);

  // Folds the Set-Cookie values of the answer to a request for `request_url` into the session,
  // as MergeReceivedCookies does, after judging each one: a value sent by a hop of another site
  // (a redirect elsewhere), or by an address the login may not travel to, is not taken; nor is
  // one DecideSetCookie refuses. A cookie that arrives expired removes the cookie of its name; a
  // stored one remembers its scope. Returns the merged text.
  std::string MergeAnswerCookies(std::string_view request_url,
                                 const std::vector<ReceivedSetCookie>& received,
                                 bool strip_cookie_prefixes = false);
  std::string MergeAnswerCookies(std::string_view request_url,
                                 const std::vector<ReceivedSetCookie>& received,
                                 bool strip_cookie_prefixes, std::int64_t now);

  // Clears the cookie text and the token (log out); the application key stays.
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::string MergeLocked(std::string received, bool strip_cookie_prefixes);

  std::string cookies_;
  std::map<std::string, CookieScope, std::less<>> scopes_;  // by cookie name
  std::string token_;
  std::string app_key_{kDefaultAppKey};
};

}  // namespace qinghe
