#include "web/session.h"

#include <utility>

#include "web/cookie_text.h"
#include "web/http_header_lines.h"

namespace qinghe {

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
  return MergeCookies(cookies_, received);
}

void Session::Clear() {
  std::lock_guard lock(mutex_);
  cookies_.clear();
  token_.clear();
}

}  // namespace qinghe
