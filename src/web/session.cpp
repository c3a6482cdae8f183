#include "web/session.h"

#include <optional>
#include <utility>

#include "web/cookie_text.h"
#include "web/http_header_lines.h"

namespace qinghe {
namespace {

// The value the received cookie text gives _m_h5_tk, when it sets one that is not a deletion.
std::optional<std::string> ReceivedTokenCookie(std::string_view received) {
  std::optional<std::string> value;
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

}  // namespace

std::string TokenOfCookieValue(std::string_view value) {
  return std::string(value.substr(0, value.find('_')));
}

std::string Session::SessionCookies() const {
  std::lock_guard lock(mutex_);
  return cookies_;
}

void Session::SetSessionCookies(std::string cookies) {
  std::lock_guard lock(mutex_);
  cookies_ = std::move(cookies);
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
  token_ = std::move(token);
}

std::string Session::MergeReceivedCookies(std::string received, bool strip_cookie_prefixes) {
  std::lock_guard lock(mutex_);
  if (strip_cookie_prefixes && ContainsNoCase(cookies_, "Cookie:")) {
    cookies_ = RemoveCookiePrefixes(cookies_);
  }
  if (const std::optional<std::string> tk = ReceivedTokenCookie(received)) {
    token_ = TokenOfCookieValue(*tk);
  }
  return MergeCookies(cookies_, received);
}

void Session::Clear() {
  std::lock_guard lock(mutex_);
  cookies_.clear();
  token_.clear();
}

}  // namespace qinghe
