#pragma once

// HttpObjectRequest: the program's general page access. One synchronous
// request per call returning the body bytes. It adds the default request
// headers, sends the caller's cookie text as the Cookie header and folds the
// answer's Set-Cookie values back into that cookie text.

#include <optional>
#include <stop_token>
#include <string>

#include "web/browser_identity.h"
#include "web/http_transport.h"
#include "web/set_cookie.h"

namespace qinghe {

class Session;

// The routine's parameters, in the routine's order (1 to 19), with their
// defaults. Out parameters (5, 7, 8 and the in/out 4 and 6 after the call)
// come back in HttpObjectResult.
struct HttpObjectParams {
  std::string url;                     // 1: full URL, scheme included
  int method_index = 0;                // 2: 0 GET 1 POST 2 HEAD 3 PUT 4 OPTIONS 5 DELETE
                                       //    6 TRACE 7 CONNECT; other values GET
  std::string post_text;               // 3: body when post_bytes is empty
  std::optional<std::string> cookies;  // 4: the cookie text; nullopt = not supplied
  // 5: out only
  std::string extra_headers;  // 6: caller's header lines, CR LF separated
  // 7, 8: out only
  bool no_redirect = false;        // 9: true: redirects are not followed
  std::string post_bytes;          // 10: body; wins over post_text when not empty
  std::string proxy_address;       // 11: host:port of an HTTP proxy
  int timeout_seconds = 0;         // 12: -1 transport defaults; <= 0 15 s; else seconds
  std::string proxy_user;          // 13
  std::string proxy_password;      // 14
  int credential_target = 1;       // 15: 0 server, 1 proxy
  Transport* transport = nullptr;  // 16: an existing transport to use; none: the thread's
  bool merge_cookies = true;       // 17: merge received cookies into the cookie text
  bool default_headers = true;     // 18: add the default request headers
  bool normalize_names = true;     // 19: rewrite header names with NormalizeHeaderNames

  // Not among the routine's parameters: the worker's stop, and for tests one
  // more trusted CA file.
  std::stop_token stop;
  std::string extra_ca_file;
  // Also take the Set-Cookie values of every redirect hop, not only the final answer's.
  bool keep_redirect_cookies = false;
  // The default headers' Referer (empty: the address itself) and User-Agent.
  std::string referer;
  std::string user_agent = BrowserUserAgent();
};

struct HttpObjectResult {
  std::string body;  // the result: response body bytes; empty when the request failed
  // 4 after the call: the merged cookie text (nullopt when none was supplied).
  std::optional<std::string> cookies;
  std::string returned_cookies;  // 5: the Set-Cookie values, merged as the cookie text is
  std::string headers;           // 6 after the call: the header block as prepared
  std::string response_headers;  // 7: all response header lines, CR LF separated
  int status = 0;                // 8: HTTP status; 0 when the request failed
  // The Set-Cookie values of this answer alone, before any merge ("a=1; b=2"). With
  // keep_redirect_cookies, those of the redirect hops come first.
  std::string received_cookies;
  // Every Set-Cookie value of the answer and its redirect hops, with the address that sent it:
  // what a session judges by its attributes before taking it.
  std::vector<ReceivedSetCookie> set_cookies;
  // The address the final answer came from, after any redirects.
  std::string final_url;
  TransportError error = TransportError::kNone;  // why it failed, for log lines
  std::string failure_reason;                    // the transport's words for a failure
};

HttpObjectResult HttpObjectRequest(const HttpObjectParams& params);

// The same request with the session's cookies for the address as parameter 4
// (Session::CookiesFor: none where the login may not travel, so also none over
// plain http to another machine); the answer's cookies are judged and merged
// back into the session atomically (Session::MergeAnswerCookies; params.cookies
// is ignored). result.cookies holds the session's cookie text right after that
// merge.
HttpObjectResult HttpObjectRequest(HttpObjectParams params, Session& session);

// The first routine steps on their own, for the request routines and tests:
// the header block after the default headers (18) and name normalisation (19).
// The default Referer is the address itself unless `referer` names a page; the default
// User-Agent is `user_agent`.
std::string PrepareObjectHeaders(std::string extra_headers, int method_index,
                                 const std::string& url, bool default_headers, bool normalize_names,
                                 std::string_view referer = {},
                                 std::string_view user_agent = kDesktopUserAgent);

}  // namespace qinghe
