#pragma once

// The marketplace login of one run: the cookie text every marketplace request
// sends and the H5 token the signed calls use. Shared by the login window and
// the worker threads, so every access goes through a lock: a request works on
// a snapshot of the cookie text and folds the answer's cookies back in one
// atomic step.

#include <mutex>
#include <string>
#include <string_view>

namespace qinghe {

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

  // Both values read under one lock.
  Snapshot Get() const;
  // Both values replaced under one lock (the login capture).
  void Set(std::string cookies, std::string token);

  // Folds cookies received in an answer into the cookie text:
  // SessionCookies = MergeCookies(SessionCookies, received), under the lock,
  // so that a concurrent replacement of the text is merged into rather than
  // overwritten. With `strip_cookie_prefixes` set, every "Cookie:" is first
  // removed from the stored text. Returns the merged text.
  std::string MergeReceivedCookies(std::string received, bool strip_cookie_prefixes = false);

  // Clears both values (log out).
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::string cookies_;
  std::string token_;
};

}  // namespace qinghe
