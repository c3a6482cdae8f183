/*
 * Builds and sends one request from HttpApiParams and returns the answer with its page decoded to
 * UTF-8 text. PrepareApiHeaders assembles a CR LF header block from the caller's lines, the
 * default table and the cookie text. HttpApiRequest splits that block into header fields, hands
 * the request to a Transport and then fills the result: status text, raw headers, Location, the
 * Set-Cookie values and the text from DecodePageText. Each failing step ends the call with one
 * numbered error text. The Session overload fills the cookie text from the session and merges the
 * answer's cookies back into it.
 */
#include "web/http_api_request.h"

#include <array>
#include <utility>

#include "base/encoding.h"
#include "base/text_helpers.h"
#include "web/cookie_text.h"
#include "web/http_header_lines.h"
#include "web/regex_object.h"
#include "web/session.h"

namespace qinghe {
namespace {

using std::chrono::milliseconds;

// One default header line. `line` is appended when the block does not yet contain `probe` in any
// case, and a post_only entry is appended only for POST. The Content-Type probe has no space after
// its colon, so a caller's "Content-Type:x" also counts.
struct DefaultHeader {
  std::string_view probe;
  std::string_view line;
  bool post_only;
};

// The User-Agent line comes first, ahead of these; its value is the caller's.
constexpr std::array<DefaultHeader, 5> kDefaultHeaders = {{
    {"Accept: ", "Accept: text/html, application/xhtml+xml, */*", false},
    {"Accept-Encoding: ", "Accept-Encoding: gbk, GB2312", false},
    {"Accept-Language: ", "Accept-Language: zh-cn", false},
    {"Content-Type:", "Content-Type: application/x-www-form-urlencoded", true},
    {"Cache-Control: ", "Cache-Control: no-cache", false},
}};

// DeclaredCharset looks only at this many bytes, counted after the body has been cut at its first
// zero byte.
constexpr std::size_t kCharsetWindow = 1024;

// Equal lengths turn containment into equality, so this compares two whole texts without ASCII
// case.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ContainsNoCase(a, b);
}

// The URL actually requested: a URL whose path is empty asks for "/", and
// its query, if any, is dropped with the empty path. False when the URL is
// not an absolute http/https URL with a host.
bool RequestUrl(std::string_view url, std::string& request_url) {
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return false;
  const std::string_view scheme = url.substr(0, scheme_end);
  if (!EqualsNoCase(scheme, "http") && !EqualsNoCase(scheme, "https")) return false;
  const std::string_view rest = url.substr(scheme_end + 3);
  const std::size_t authority_end = rest.find_first_of("/?#");
  const std::string_view authority = rest.substr(0, authority_end);
  if (authority.empty()) return false;
  if (authority_end == std::string_view::npos || rest[authority_end] != '/') {
    request_url = std::string(url.substr(0, scheme_end + 3)) + std::string(authority) + "/";
  } else {
    request_url = std::string(url);
  }
  // The rebuilt URL must still pass IsHttpUrl for the request to go ahead.
  return IsHttpUrl(request_url);
}

std::string ErrorText(TransportError error) {
  switch (error) {
    // No error and a stop by the caller give no text; a read failure and an oversized body share
    // the 713 text.
    case TransportError::kNone:
    case TransportError::kStopped:
      return {};
    case TransportError::kBadUrl:
      return kApiErrorBadUrl;
    case TransportError::kBadHeader:
      return kApiErrorHeaders;
    case TransportError::kInternal:
      return kApiErrorSession;
    case TransportError::kSendFailed:
      return kApiErrorSend;
    case TransportError::kNoResponse:
      return kApiErrorNoResponse;
    case TransportError::kReadFailed:
    case TransportError::kBodyTooLarge:
      return kApiErrorRead;
  }
  // Reached only for a value outside the listed ones.
  return {};
}

std::string_view UpToFirstZero(std::string_view bytes) {
  // With no zero byte, find gives npos and substr then keeps the whole text.
  return bytes.substr(0, bytes.find('\0'));
}

}  // namespace

std::string PrepareApiHeaders(const std::string& extra_headers, HttpMethod method,
                              const std::string& cookies, bool default_headers,
                              bool normalize_names, std::string_view user_agent) {
  // The caller's lines get a closing CR LF so that the defaults start on lines of their own.
  std::string block = extra_headers.empty() ? std::string() : extra_headers + "\r\n";
  if (default_headers) {
    // User-Agent is added ahead of the table, so it comes first among the defaults.
    if (!ContainsNoCase(block, "User-Agent: ")) {
      block.append("User-Agent: ").append(user_agent).append("\r\n");
    }
    for (const auto& header : kDefaultHeaders) {
      if (header.post_only && method != HttpMethod::kPost) continue;
      // Each probe is checked against the block as it grows, so a caller's line of the same name
      // keeps the default out.
      if (!ContainsNoCase(block, header.probe)) {
        block += header.line;
        block += "\r\n";
      }
    }
  }
  // Normalisation drops empty lines and leaves no trailing CR LF.
  if (normalize_names) block = NormalizeHeaderNames(block);
  // The cheap find skips the line search when no Connection line can exist. FindHeaderValue
  // matches the name case-sensitively, and only lines spelt exactly "Connection: keep-alive"
  // together with their CR LF are erased.
  if (block.find("Connection") != std::string::npos &&
      FindHeaderValue(block, "Connection") == "keep-alive") {
    const std::string_view line = "Connection: keep-alive\r\n";
    for (std::size_t at; (at = block.find(line)) != std::string::npos;)
      block.erase(at, line.size());
  }
  // A caller's own Cookie line wins over the cookie text. The cookie line opens with CR LF because
  // a normalised block has no trailing one; when the block already ends in CR LF this leaves an
  // empty line, which HttpApiRequest skips. A cookie text that already holds "Cookie:" is sent as
  // written.
  if (!ContainsNoCase(block, "Cookie:") && !cookies.empty()) {
    block += ContainsNoCase(cookies, "Cookie:") ? "\r\n" + cookies + "\r\n"
                                                : "\r\nCookie: " + cookies + "\r\n";
  }
  return block;
}

std::string DeclaredCharset(std::string_view body) {
  const std::string_view window = UpToFirstZero(body).substr(0, kCharsetWindow);
  RegexObject regex;
  // The lazy ".+?" takes the nearest "charset=" after a meta tag, and "[^\w]?" steps over one
  // quote. `<meta charset="utf-8">` yields "utf-8", and `content="text/html; charset=gb2312"`
  // yields "gb2312".
  if (!regex.Search("<meta.+?charset=[^\\w]?([-\\w]+)", window)) return {};
  return regex.SubMatchText(1, 1);
}

std::string DecodePageText(std::string_view body) {
  const std::string charset = DeclaredCharset(body);
  // A declared charset decodes the whole body, zero bytes included; only the GBK fallback stops at
  // the first zero.
  if (!charset.empty()) return DecodeToUtf8(body, charset);
  return GbkToUtf8(UpToFirstZero(body));
}

HttpApiResult HttpApiRequest(const HttpApiParams& params) {
  HttpApiResult result;
  // The caller's cookie texts are copied first so that every early return still hands them back.
  result.cookies = params.cookies;
  result.returned_cookies = params.returned_cookies;

  TransportRequest request;
  if (!RequestUrl(params.url, request.url)) {
    result.error = TransportError::kBadUrl;
    result.status_text = kApiErrorBadUrl;
    return result;
  }
  request.method = std::string(MethodName(params.method));
  request.proxy = params.proxy_address;
  // The same limit for every phase: 30 s unless the caller gives seconds.
  request.timeouts = TransportTimeouts::All(
      params.timeout_seconds < 1 ? milliseconds{30000}
                                 : milliseconds{std::int64_t{params.timeout_seconds} * 1000});
  // Credentials are passed on only as complete pairs; a user without a password sends none.
  if (!params.server_user.empty() && !params.server_password.empty()) {
    request.server_user = params.server_user;
    request.server_password = params.server_password;
  }
  if (!params.proxy_user.empty() && !params.proxy_password.empty()) {
    request.proxy_user = params.proxy_user;
    request.proxy_password = params.proxy_password;
  }
  request.follow_redirects = !params.no_redirect;
  request.stop = params.stop;
  request.extra_ca_file = params.extra_ca_file;

  const std::string block =
      PrepareApiHeaders(params.extra_headers, params.method, params.cookies, params.default_headers,
                        params.normalize_names, params.user_agent);
  // Empty lines, from the cookie step or the caller's block, are skipped rather than refused.
  for (const auto& line : SplitHeaderLines(block)) {
    if (line.empty()) continue;
    std::string name = HeaderLineName(line);
    std::string value = HeaderLineValue(line);
    // A line that is no header makes the whole block unacceptable.
    if (line.find(':') == std::string::npos || !IsSendableHeader(name, value)) {
      result.error = TransportError::kBadHeader;
      result.status_text = kApiErrorHeaders;
      return result;
    }
    request.headers.push_back({std::move(name), std::move(value)});
  }
  // The body is set whatever the method: post_bytes when it is non-empty, else post_text.
  request.body = params.post_bytes.empty() ? params.post_text : params.post_bytes;

  Transport& transport =
      params.transport != nullptr ? *params.transport : HttpTransport::ForThisThread();
  TransportResponse response = transport.Perform(request);
  result.error = response.error;
  // status_text now holds the error text. Only a successful answer replaces it with the status
  // line below, so a read failure keeps 713 next to the partial body.
  result.status_text = ErrorText(response.error);
  // Without a response header block there is nothing more to read; a broken
  // body read still returns the part that arrived, flagged by 713.
  if (response.status_line.empty() || response.error == TransportError::kBodyTooLarge ||
      (!response.ok() && response.error != TransportError::kReadFailed)) {
    return result;
  }

  result.response_headers = response.RawHeaderBlock();
  if (response.ok()) {
    // The status line "HTTP/1.1 200 OK" gives "200 OK" from index 9; a line of nine characters or
    // fewer gives empty text.
    result.status_text = response.status_line.size() > 9 ? response.status_line.substr(9) : "";
  }
  for (const auto& line : response.header_lines) {
    // Each matching line overwrites the previous one, so the answer's last Location line wins. The
    // name is matched without case but must be followed by exactly one space.
    if (line.size() >= 10 && EqualsNoCase(std::string_view(line).substr(0, 10), "Location: ")) {
      result.location = line.substr(10);
    }
  }
  result.received_cookies = CollectSetCookies(response.header_lines);
  result.set_cookies = ReceivedSetCookies(response);
  // With an empty returned_cookies, received "a=1; b=2" becomes "a=1; b=2; ", and the trailing ";
  // " is then cut.
  if (!result.received_cookies.empty()) {
    result.returned_cookies += result.received_cookies + "; ";
  }
  if (result.returned_cookies.ends_with("; ")) {
    result.returned_cookies.resize(result.returned_cookies.size() - 2);
  }
  // Merging needs a non-empty cookie text. The merged result replaces returned_cookies, while
  // cookies keeps the caller's text.
  if (params.merge_cookies && !result.cookies.empty()) {
    result.returned_cookies = MergeCookies(result.cookies, result.returned_cookies);
  }
  // The text is decoded before the body is moved out of the response.
  result.text = DecodePageText(response.body);
  result.body = std::move(response.body);
  return result;
}

HttpApiResult HttpApiRequest(HttpApiParams params, Session& session) {
  params.cookies = session.CookiesFor(params.url);
  // Whether to merge is decided on the session's snapshot, so an empty snapshot leaves the session
  // untouched.
  const bool merge = params.merge_cookies && !params.cookies.empty();
  HttpApiResult result = HttpApiRequest(params);
  // An empty header block means an early return read no answer, so nothing is merged. Otherwise
  // the session's merged text replaces both cookie fields.
  if (merge && !result.response_headers.empty()) {
    std::string merged = session.MergeAnswerCookies(params.url, result.set_cookies);
    result.returned_cookies = merged;
    result.cookies = std::move(merged);
  }
  return result;
}

}  // namespace qinghe
