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

// The routine's parameters, in the routine's order (1 to 21), with their
// defaults. Out parameters come back in HttpApiResult.
struct HttpApiParams {
  std::string url;               // 1: full URL
  int method_index = 0;          // 2: as HttpObjectParams::method_index
  std::string post_text;         // 3: body when post_bytes is empty
  std::string cookies;           // 4: the cookie text; merged into when not empty
  std::string returned_cookies;  // 5: received cookies are appended to it
  std::string extra_headers;     // 6: caller's header lines, CR LF separated
  // 7: out only
  bool no_redirect = false;     // 8
  std::string server_user;      // 9: Basic credentials for the server
  std::string server_password;  // 10
  std::string proxy_address;    // 11: host:port of an HTTP proxy
  std::string proxy_user;       // 12
  std::string proxy_password;   // 13
  int timeout_seconds = 0;      // 14: below 1: 30 s; else seconds, for every phase
  // 15, 16, 17: out only
  bool merge_cookies = true;    // 18
  bool default_headers = true;  // 19
  std::string post_bytes;       // 20: body; wins over post_text when not empty
  bool normalize_names = true;  // 21

  // Not among the routine's parameters.
  Transport* transport = nullptr;  // none: the calling thread's transport
  std::stop_token stop;
  std::string extra_ca_file;                    // tests: one more trusted CA file
  std::string user_agent = BrowserUserAgent();  // the default User-Agent line's value
};

struct HttpApiResult {
  std::string text;              // the page as UTF-8; empty after a failure
  std::string cookies;           // 4 after the call (merged when it was not empty)
  std::string returned_cookies;  // 5
  std::string response_headers;  // 7: the raw header block, status line first
  std::string location;          // 15: value of a Location header
  std::string status_text;       // 16: e.g. "200 OK", or an error text
  std::string body;              // 17: raw body bytes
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

// The same request with the session's cookies for the address as parameter 4
// (Session::CookiesFor, a snapshot); the answer's cookies are judged and merged
// back into the session atomically (Session::MergeAnswerCookies) when the
// snapshot was not empty. params.cookies is ignored.
HttpApiResult HttpApiRequest(HttpApiParams params, Session& session);

// The header block the routine sends (steps: caller's lines, default table,
// normalisation, keep-alive removal, cookie line), before it is split into
// header lines.
std::string PrepareApiHeaders(const std::string& extra_headers, int method_index,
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
