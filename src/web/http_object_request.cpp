/*
 * Builds and sends one request from HttpObjectParams and reports the answer, its Set-Cookie values
 * and the merged cookie text. PrepareObjectHeaders completes the caller's block with default
 * lines, and the result is kept in result.headers. HttpObjectRequest then turns that block and the
 * optional cookie text into header fields, dropping any the transport would refuse, and runs the
 * request on a Transport. Response data is copied only for a successful answer. The Session
 * overload takes its cookie text from the session and, when merging, writes the answer's cookies
 * back into it.
 */
#include "web/http_object_request.h"

#include <utility>
#include <vector>

#include "base/text_helpers.h"
#include "web/cookie_text.h"
#include "web/http_header_lines.h"
#include "web/session.h"

namespace qinghe {
namespace {

using std::chrono::milliseconds;

// Timeout parameter -1 keeps the request object's own limits: no limit on
// resolving, 60 s to connect, 30 s to send and 30 s to receive. Zero or less
// gives 15 s to each phase; otherwise the given seconds to each phase.
TransportTimeouts ObjectTimeouts(int timeout_seconds) {
  if (timeout_seconds == -1) {
    return {milliseconds{0}, milliseconds{60000}, milliseconds{30000}, milliseconds{30000},
            milliseconds{0}};
  }
  // For example, 0 or -5 give 15000 ms to each phase, and 10 gives 10000 ms to each phase.
  if (timeout_seconds <= 0) return TransportTimeouts::All(milliseconds{15000});
  return TransportTimeouts::All(milliseconds{std::int64_t{timeout_seconds} * 1000});
}

// A header the request object would refuse is not sent; the request goes on
// without it.
void AddHeader(std::vector<HeaderField>& headers, std::string name, std::string value) {
  if (IsSendableHeader(name, value)) headers.push_back({std::move(name), std::move(value)});
}

}  // namespace

std::string PrepareObjectHeaders(std::string headers, HttpMethod method, const std::string& url,
                                 bool default_headers, bool normalize_names,
                                 std::string_view referer, std::string_view user_agent) {
  // Each default is appended behind a CR LF. With an empty caller block this leaves a leading
  // empty line, which normalisation drops and HttpObjectRequest skips.
  if (default_headers) {
    if (!ContainsNoCase(headers, "Accept:")) headers += "\r\nAccept: */*";
    if (!ContainsNoCase(headers, "Referer:")) {
      // When no referer is given, the request's own URL is sent as Referer.
      headers += "\r\nReferer: " + (referer.empty() ? url : std::string(referer));
    }
    if (!ContainsNoCase(headers, "Accept-Language:")) headers += "\r\nAccept-Language: zh-cn";
    if (!ContainsNoCase(headers, "User-Agent:")) {
      headers += "\r\nUser-Agent: " + std::string(user_agent);
    }
    // Content-Type is added only for POST, and only when the block has none.
    if (method == HttpMethod::kPost && !ContainsNoCase(headers, "Content-Type:")) {
      headers += "\r\nContent-Type: application/x-www-form-urlencoded";
    }
  }
  if (normalize_names) headers = NormalizeHeaderNames(headers);
  return headers;
}

HttpObjectResult HttpObjectRequest(const HttpObjectParams& params) {
  HttpObjectResult result;
  TransportRequest request;
  request.method = std::string(MethodName(params.method));
  request.url = params.url;
  request.timeouts = ObjectTimeouts(params.timeout_seconds);
  request.proxy = params.proxy_address;
  request.follow_redirects = !params.no_redirect;
  request.stop = params.stop;
  request.extra_ca_file = params.extra_ca_file;

  // The prepared block is stored in the result as built, before refused lines are filtered out.
  result.headers =
      PrepareObjectHeaders(params.extra_headers, params.method, params.url, params.default_headers,
                           params.normalize_names, params.referer, params.user_agent);

  // Credentials only travel with a proxy. For the proxy (target 1) the
  // transport sends the Basic "Proxy-Authorization" line to the proxy alone,
  // never to the server behind it.
  if (!params.proxy_address.empty() && !params.proxy_user.empty()) {
    // A credential_target other than 0 or 1 sends no credentials. Target 0 sends the proxy user
    // and password as the server's credentials.
    if (params.credential_target == 1) {
      request.proxy_user = params.proxy_user;
      request.proxy_password = params.proxy_password;
    } else if (params.credential_target == 0) {
      request.server_user = params.proxy_user;
      request.server_password = params.proxy_password;
    }
  }

  // No cookie text at all (nullopt) means no Cookie line and no merge. An empty text sends no line
  // but still takes part in the merge.
  std::optional<std::string> cookies = params.cookies;
  if (cookies) {
    if (!cookies->empty() && ContainsNoCase(*cookies, "Cookie:")) {
      *cookies = RemoveCookiePrefixes(*cookies);
    }
    // An empty cookie text sends no Cookie line at all.
    std::string value = TrimText(*cookies);
    if (!value.empty()) AddHeader(request.headers, "Cookie", std::move(value));
  }

  // A block without CR LF is taken as a single line and added as it stands.
  if (result.headers.find("\r\n") == std::string::npos) {
    AddHeader(request.headers, HeaderLineName(result.headers), HeaderLineValue(result.headers));
  } else {
    for (const auto& line : SplitHeaderLines(result.headers)) {
      if (line.empty()) continue;
      std::string name = HeaderLineName(line);
      std::string value = HeaderLineValue(line);
      // A "Connection: keep-alive" line is dropped, matched case-sensitively after trimming.
      if (name == "Connection" && value == "keep-alive") continue;
      AddHeader(request.headers, std::move(name), std::move(value));
    }
  }

  request.body = params.post_bytes.empty() ? params.post_text : params.post_bytes;

  Transport& transport =
      params.transport != nullptr ? *params.transport : HttpTransport::ForThisThread();
  TransportResponse response = transport.Perform(request);
  result.error = response.error;
  result.failure_reason = std::move(response.failure_reason);
  // A failed request leaves body, headers, status and cookies empty; only error and failure_reason
  // carry over.
  if (response.ok()) {
    result.body = std::move(response.body);
    result.response_headers = response.HeaderLinesText();
    result.status = response.status;
    result.set_cookies = ReceivedSetCookies(response);
    result.final_url = std::move(response.final_url);
    // With keep_redirect_cookies, the redirect hops' Set-Cookie lines come first and the final
    // answer's lines last, so the collected pairs run in the order they arrived.
    if (params.keep_redirect_cookies && !response.redirect_set_cookie_lines.empty()) {
      std::vector<std::string> every_hop = std::move(response.redirect_set_cookie_lines);
      every_hop.insert(every_hop.end(), response.header_lines.begin(), response.header_lines.end());
      result.received_cookies = CollectSetCookies(every_hop);
    } else {
      result.received_cookies = CollectSetCookies(response.header_lines);
    }
  }

  // Without merging, returned_cookies is just this answer's pairs.
  result.returned_cookies = result.received_cookies;
  if (params.merge_cookies && cookies) {
    std::string received = result.received_cookies;
    // The merge reads *cookies, so cookies is moved into the result only afterwards.
    result.returned_cookies = MergeCookies(*cookies, received);
  }
  result.cookies = std::move(cookies);
  return result;
}

HttpObjectResult HttpObjectRequest(HttpObjectParams params, Session& session) {
  params.cookies = session.CookiesFor(params.url);
  HttpObjectResult result = HttpObjectRequest(params);
  // Unlike the other routine, this merge runs whenever merging is on, even after a failure, when
  // set_cookies is empty. The merged text replaces both cookie fields.
  if (params.merge_cookies) {
    std::string merged = session.MergeAnswerCookies(params.url, result.set_cookies, true);
    result.returned_cookies = merged;
    result.cookies = std::move(merged);
  }
  return result;
}

}  // namespace qinghe
