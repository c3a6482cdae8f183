/*
 * Holds one session's cookie text, the token taken from the _m_h5_tk cookie, an app key and
 * per-cookie scopes, all behind one mutex. Cookies set as plain text carry no scope and go to
 * every address CookiesMayTravelTo allows. Cookies merged from Set-Cookie answers keep the scope
 * DecideSetCookie gives them, and CookiesFor drops a scoped cookie when ScopeMatches rejects the
 * target at the current time. Both merge paths end in MergeLocked, which renews the token when the
 * received text sets a usable _m_h5_tk.
 */
#include "web/session.h"

#include <ctime>
#include <optional>
#include <utility>

#include "web/cookie_text.h"
#include "web/cookie_travel.h"
#include "web/http_header_lines.h"

namespace qinghe {
namespace {

// The value the received cookie text gives _m_h5_tk, when it sets one that is not a deletion.
std::optional<std::string> ReceivedTokenCookie(std::string_view received) {
  std::optional<std::string> value;
  // Every item is scanned rather than stopping at the first, so when the text sets _m_h5_tk more
  // than once the last usable value wins. An item without "=", with an empty value or with
  // "deleted" leaves the result unchanged.
  while (!received.empty()) {
    const std::size_t end = received.find(kCookieSeparator);
    const std::string_view item = received.substr(0, end);
    if (CookieName(item) == "_m_h5_tk") {
      const std::size_t equals = item.find('=');
      const std::string_view text =
          equals == std::string_view::npos ? std::string_view() : item.substr(equals + 1);
      if (!text.empty() && text != "deleted") value = std::string(text);
    }
    if (end == std::string_view::npos) break;
    received.remove_prefix(end + kCookieSeparator.size());
  }
  return value;
}

std::int64_t NowSeconds() {
  return static_cast<std::int64_t>(std::time(nullptr));
}

// The items of a cookie text, split at the separator; a trailing separator gives no item.
std::vector<std::string_view> Items(std::string_view text) {
  std::vector<std::string_view> items;
  while (!text.empty()) {
    const std::size_t end = text.find(kCookieSeparator);
    items.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + kCookieSeparator.size());
  }
  return items;
}

}  // namespace

std::string TokenOfCookieValue(std::string_view value) {
  // The part before the first underscore: "abc_123" gives "abc", and a value without an underscore
  // is returned whole.
  return std::string(value.substr(0, value.find('_')));
}

std::string Session::SessionCookies() const {
  std::lock_guard lock(mutex_);
  return cookies_;
}

void Session::SetSessionCookies(std::string cookies) {
  std::lock_guard lock(mutex_);
  cookies_ = std::move(cookies);
  scopes_.clear();  // a text brings its cookies without limits
}

std::string Session::MtopToken() const {
  std::lock_guard lock(mutex_);
  return token_;
}

void Session::SetMtopToken(std::string token) {
  std::lock_guard lock(mutex_);
  token_ = std::move(token);
}

Session::Snapshot Session::Get() const {
  std::lock_guard lock(mutex_);
  return {cookies_, token_};
}

Session::Snapshot Session::GetFor(std::string_view url) const {
  // CookiesFor takes the lock itself, so it runs before this function takes it.
  std::string cookies = CookiesFor(url);
  std::lock_guard lock(mutex_);
  // The token is read after the cookies: a merge in between can only have renewed it, and a
  // call signed with the newer token is what the gateway expects.
  return {std::move(cookies), token_};
}

std::string Session::CookiesFor(std::string_view url) const {
  return CookiesFor(url, NowSeconds());
}

std::string Session::CookiesFor(std::string_view url, std::int64_t now) const {
  if (!CookiesMayTravelTo(url)) return {};
  std::lock_guard lock(mutex_);
  std::string out;
  for (const std::string_view item : Items(cookies_)) {
    const auto scope = scopes_.find(CookieName(item));
    // A cookie with no scope entry is always kept here; only a recorded scope can hold it back.
    if (scope != scopes_.end() && !ScopeMatches(scope->second, url, now)) continue;
    if (!out.empty()) out += kCookieSeparator;
    out += item;
  }
  return out;
}

std::string Session::AppKey() const {
  std::lock_guard lock(mutex_);
  return app_key_;
}

void Session::SetAppKey(std::string app_key) {
  std::lock_guard lock(mutex_);
  app_key_ = std::move(app_key);
}

void Session::Set(std::string cookies, std::string token) {
  std::lock_guard lock(mutex_);
  cookies_ = std::move(cookies);
  scopes_.clear();
  token_ = std::move(token);
}

// The caller must hold mutex_. Prefixes are stripped only when the stored text contains "Cookie:"
// in any letter case, and the token is updated before the merge result is built.
std::string Session::MergeLocked(std::string received, bool strip_cookie_prefixes) {
  if (strip_cookie_prefixes && ContainsNoCase(cookies_, "Cookie:")) {
    cookies_ = RemoveCookiePrefixes(cookies_);
  }
  if (const std::optional<std::string> tk = ReceivedTokenCookie(received)) {
    token_ = TokenOfCookieValue(*tk);
  }
  return MergeCookies(cookies_, received);
}

std::string Session::MergeReceivedCookies(std::string received, bool strip_cookie_prefixes) {
  std::lock_guard lock(mutex_);
  // Names in the received text lose any recorded scope, so those cookies become unlimited like the
  // rest of a plain text.
  for (const std::string_view item : Items(received)) scopes_.erase(CookieName(item));
  return MergeLocked(std::move(received), strip_cookie_prefixes);
}

std::string Session::MergeAnswerCookies(std::string_view request_url,
                                        const std::vector<ReceivedSetCookie>& received,
                                        bool strip_cookie_prefixes) {
  return MergeAnswerCookies(request_url, received, strip_cookie_prefixes, NowSeconds());
}

std::string Session::MergeAnswerCookies(std::string_view request_url,
                                        const std::vector<ReceivedSetCookie>& received,
                                        bool strip_cookie_prefixes, std::int64_t now) {
  std::string text;
  // Scope changes are gathered before the lock is taken, and the map keeps only the last decision
  // for a name sent twice.
  std::map<std::string, std::optional<CookieScope>, std::less<>> scope_changes;
  for (const ReceivedSetCookie& set : received) {
    // A Set-Cookie line is skipped entirely when its hop is on a different site from the request,
    // or when its address is one cookies may not travel to.
    if (!SameSite(request_url, set.from_url) || !CookiesMayTravelTo(set.from_url)) continue;
    CookieDecision decision = DecideSetCookie(set.value, set.from_url, now);
    if (decision.kind == CookieDecision::Kind::kRefused) continue;
    if (!text.empty()) text += kCookieSeparator;
    if (decision.kind == CookieDecision::Kind::kRemove) {
      // "name=deleted" makes the merge drop the stored cookie of that name.
      text += decision.cookie.name + "=deleted";
      scope_changes[decision.cookie.name] = std::nullopt;
    } else {
      text += decision.cookie.name + "=" + decision.cookie.value;
      scope_changes[decision.cookie.name] = std::move(decision.scope);
    }
  }
  std::lock_guard lock(mutex_);
  // A removal clears the name's scope, while a kept cookie's scope replaces any earlier one.
  for (auto& [name, scope] : scope_changes) {
    if (scope) {
      scopes_[name] = std::move(*scope);
    } else {
      scopes_.erase(name);
    }
  }
  return MergeLocked(std::move(text), strip_cookie_prefixes);
}

void Session::Clear() {
  std::lock_guard lock(mutex_);
  cookies_.clear();
  scopes_.clear();
  token_.clear();
}

}  // namespace qinghe
