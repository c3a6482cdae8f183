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

#include <mutex>
#include <string>
#include <string_view>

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

  // Clears the cookie text and the token (log out); the application key stays.
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::string cookies_;
  std::string token_;
  std::string app_key_{kDefaultAppKey};
};

}  // namespace qinghe
