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

// The request's parameters, with their defaults. What comes back is in HttpObjectResult.
struct HttpObjectParams {
  std::string url;  // full URL, scheme included
  HttpMethod method = HttpMethod::kGet;
  std::string post_text;               // body when post_bytes is empty
  std::optional<std::string> cookies;  // the cookie text; nullopt = not supplied
  std::string extra_headers;           // caller's header lines, CR LF separated
  bool no_redirect = false;            // true: redirects are not followed
  std::string post_bytes;              // body; wins over post_text when not empty
  std::string proxy_address;           // host:port of an HTTP proxy
  int timeout_seconds = 0;             // -1 transport defaults; <= 0 15 s; else seconds
  std::string proxy_user;
  std::string proxy_password;
  int credential_target = 1;       // whom the credentials are for: 0 server, 1 proxy
  Transport* transport = nullptr;  // an existing transport to use; none: the thread's
  bool merge_cookies = true;       // merge received cookies into the cookie text
  bool default_headers = true;     // add the default request headers
  bool normalize_names = true;     // rewrite header names with NormalizeHeaderNames

  // The worker's stop, and for tests one more trusted CA file.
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
  // The merged cookie text after the call (nullopt when none was supplied).
  std::optional<std::string> cookies;
  std::string returned_cookies;  // the Set-Cookie values, merged as the cookie text is
  std::string headers;           // the header block as prepared and sent
  std::string response_headers;  // all response header lines, CR LF separated
  int status = 0;                // HTTP status; 0 when the request failed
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

// The same request with the session's cookies for the address as its cookie text
// (Session::CookiesFor: none where the login may not travel, so also none over
// plain http to another machine); the answer's cookies are judged and merged
// back into the session atomically (Session::MergeAnswerCookies; params.cookies
// is ignored). result.cookies holds the session's cookie text right after that
// merge.
HttpObjectResult HttpObjectRequest(HttpObjectParams params, Session& session);

// The first routine steps on their own, for the request routines and tests:
// the header block after the default headers and name normalisation.
// The default Referer is the address itself unless `referer` names a page; the default
// User-Agent is `user_agent`.
std::string PrepareObjectHeaders(std::string extra_headers, HttpMethod method,
                                 const std::string& url, bool default_headers, bool normalize_names,
                                 std::string_view referer = {},
                                 std::string_view user_agent = kDesktopUserAgent);

}  // namespace qinghe
