#pragma once

#include <functional>
#include <string>

#include "app/background_work.h"
#include "market/endpoints.h"

namespace qinghe {

// What one token call brought back.
struct TokenCallResult {
  std::string token;             // the part of _m_h5_tk before its first "_"; may be empty
  std::string received_cookies;  // the cookie items the answer set or changed ("a=1; b=2")
};

// One unsigned token call (FetchMtopToken) on a thread of its own, so the login window stays
// responsive while it waits. The call works on a private copy of the cookie text: the window
// keeps replacing the session's cookies with the browser's while the call is out, and folds the
// answer's cookies in when the result arrives. The result is handed to `done` on the thread of
// `context`. Destroying the object stops the call (within about a second) and drops its result.
class TokenCall {
 public:
  TokenCall(QObject* context, std::string cookies, Endpoints endpoints, int timeout_seconds,
            std::function<void(TokenCallResult)> done);

 private:
  BackgroundWork work_;
};

// The items of `after` that `before` does not hold with the same value, in `after`'s order.
std::string ChangedCookieItems(std::string_view before, std::string_view after);

}  // namespace qinghe
