#pragma once

// HttpApiRequest: the second page access, returning the page as UTF-8 text.
// The body is decoded by the charset a meta tag declares in its first 1024
// bytes, else as GBK. Each failing step is reported by a numbered text in
// status_text ("701 解析URL地址失败!" ...).

#include <stop_token>
#include <string>
#include <string_view>

#include "web/browser_identity.h"
#include "web/http_transport.h"
#include "web/set_cookie.h"

namespace qinghe {

class Session;

// The request's parameters, with their defaults. What comes back is in HttpApiResult.
struct HttpApiParams {
  std::string url;  // full URL
  HttpMethod method = HttpMethod::kGet;
  std::string post_text;         // body when post_bytes is empty
  std::string cookies;           // the cookie text; merged into when not empty
  std::string returned_cookies;  // received cookies are appended to it
  std::string extra_headers;     // caller's header lines, CR LF separated
  bool no_redirect = false;
  std::string server_user;  // Basic credentials for the server
  std::string server_password;
  std::string proxy_address;  // host:port of an HTTP proxy
  std::string proxy_user;
  std::string proxy_password;
  int timeout_seconds = 0;  // below 1: 30 s; else seconds, for every phase
  bool merge_cookies = true;
  bool default_headers = true;
  std::string post_bytes;  // body; wins over post_text when not empty
  bool normalize_names = true;

  Transport* transport = nullptr;  // none: the calling thread's transport
  std::stop_token stop;
  std::string extra_ca_file;                    // tests: one more trusted CA file
  std::string user_agent = BrowserUserAgent();  // the default User-Agent line's value
};

struct HttpApiResult {
  std::string text;              // the page as UTF-8; empty after a failure
  std::string cookies;           // after the call (merged when it was not empty)
  std::string returned_cookies;  // with the received cookies appended
  std::string response_headers;  // the raw header block, status line first
  std::string location;          // value of a Location header
  std::string status_text;       // e.g. "200 OK", or an error text
  std::string body;              // raw body bytes
  // The Set-Cookie values of this answer alone, before any merge.
  std::string received_cookies;
  // Every Set-Cookie value of the answer and its redirect hops, with the address that sent it.
  std::vector<ReceivedSetCookie> set_cookies;
  TransportError error = TransportError::kNone;
};

// The error texts of the routine.
inline constexpr const char* kApiErrorBadUrl = "701 解析URL地址失败!";
inline constexpr const char* kApiErrorSession = "702 创建WinHttp会话失败!";
inline constexpr const char* kApiErrorHeaders = "710 设置协议头失败!";
inline constexpr const char* kApiErrorSend = "711 发送请求失败!";
inline constexpr const char* kApiErrorNoResponse = "712 服务器未响应!";
inline constexpr const char* kApiErrorRead = "713 读取数据失败!";

HttpApiResult HttpApiRequest(const HttpApiParams& params);

// The same request with the session's cookies for the address as its cookie text
// (Session::CookiesFor, a snapshot); the answer's cookies are judged and merged
// back into the session atomically (Session::MergeAnswerCookies) when the
// snapshot was not empty. params.cookies is ignored.
HttpApiResult HttpApiRequest(HttpApiParams params, Session& session);

// The header block the routine sends (steps: caller's lines, default table,
// normalisation, keep-alive removal, cookie line), before it is split into
// header lines.
std::string PrepareApiHeaders(const std::string& extra_headers, HttpMethod method,
                              const std::string& cookies, bool default_headers,
                              bool normalize_names,
                              std::string_view user_agent = kDesktopUserAgent);

// The charset a page declares in a meta tag within its first 1024 bytes;
// empty when none.
std::string DeclaredCharset(std::string_view body);

// The body as UTF-8: decoded by the declared charset, else as GBK up to its
// first zero byte.
std::string DecodePageText(std::string_view body);

}  // namespace qinghe
