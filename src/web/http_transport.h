#pragma once

// The one HTTP transport of the program, over libcurl. Both request routines
// (HttpObjectRequest, HttpApiRequest) and the picture download go through it.
//
// What it guarantees:
//   - HTTP/1.1 only, so response header names keep the case the server sent;
//   - TLS certificates verified against the system store (plus, for tests, one
//     extra trusted CA file);
//   - headers sent exactly as given, in order, right after the Host line; the
//     transport adds nothing of its own except Host, Content-Length and the
//     proxy/server credentials it was asked to send;
//   - per-phase time limits (see TransportTimeouts) and an abort within about a
//     second once the request's stop token is triggered;
//   - bodies larger than the cap fail the request instead of filling memory.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qinghe {

// Largest response body a request accepts; a larger one fails the request.
inline constexpr std::size_t kMaxBodyBytes = std::size_t{64} * 1024 * 1024;

// The four time limits of a request. Zero means "no limit" for that phase.
// Resolving and connecting (including the TLS handshake) share one budget,
// the sum of the two. Send and receive are idle limits: the request fails
// when no byte moves for that long while the body is being sent, or while
// the answer is awaited or read.
struct TransportTimeouts {
  std::chrono::milliseconds resolve{0};
  std::chrono::milliseconds connect{0};
  std::chrono::milliseconds send{0};
  std::chrono::milliseconds receive{0};
  // A limit on the whole request, from start to the last body byte.
  std::chrono::milliseconds total{0};

  // The same limit for all four phases.
  static TransportTimeouts All(std::chrono::milliseconds t) {
    return {t, t, t, t, std::chrono::milliseconds{0}};
  }
};

struct HeaderField {
  std::string name;
  std::string value;
  friend bool operator==(const HeaderField&, const HeaderField&) = default;
};

struct TransportRequest {
  std::string method = "GET";  // sent verbatim as the request method
  std::string url;             // absolute http:// or https:// URL
  std::vector<HeaderField> headers;
  std::string body;              // request body; sent when not empty, or always for POST
  bool follow_redirects = true;  // at most kMaxRedirects hops, http/https only
  TransportTimeouts timeouts;
  // HTTP proxy as host:port (an explicit scheme is kept); empty: no proxy.
  std::string proxy;
  // Basic credentials for the proxy, sent only to the proxy.
  std::string proxy_user;
  std::string proxy_password;
  // Basic credentials for the server.
  std::string server_user;
  std::string server_password;
  // A PEM file of one more trusted certification authority, on top of the
  // system store. Meant for tests against a local TLS server.
  std::string extra_ca_file;
  std::stop_token stop;
  std::size_t max_body_bytes = kMaxBodyBytes;
};

inline constexpr long kMaxRedirects = 10;

// Where a request failed. The order follows the life of a request.
enum class TransportError {
  kNone,
  kBadUrl,        // not an absolute http/https URL with a host
  kBadHeader,     // a header name or value that cannot be sent (line breaks, no name)
  kInternal,      // libcurl could not be set up
  kSendFailed,    // resolve, connect, TLS (certificate refused) or sending failed
  kNoResponse,    // request sent, but no response headers arrived
  kReadFailed,    // response headers arrived, reading the body broke
  kBodyTooLarge,  // body over max_body_bytes
  kStopped,       // the stop token was triggered
};

struct TransportResponse {
  TransportError error = TransportError::kNone;
  std::string error_detail;  // libcurl's explanation, for log lines
  int status = 0;            // status code of the final response; 0 when none arrived
  std::string status_line;   // e.g. "HTTP/1.1 200 OK", without CR LF
  // Header lines of the final response (after redirects), in arrival order,
  // without the status line and without CR LF.
  std::vector<std::string> header_lines;
  // The Set-Cookie header lines of the redirect hops before the final response, in arrival
  // order (empty when no redirect was followed). A gateway sets cookies on the hop that sends
  // a client to a check page, and those must not be lost.
  std::vector<std::string> redirect_set_cookie_lines;
  // The address of the hop that sent each of those lines (same order), so that a cookie can be
  // judged by the site that set it.
  std::vector<std::string> redirect_set_cookie_urls;
  // The address the final response came from (the request's own URL when no redirect was
  // followed); empty when no response arrived.
  std::string final_url;
  std::string body;  // what was read, also after kReadFailed
  // Why the request failed in words for the log, when the transport knows more than the error
  // kind says (a proxy that refused, a page that could not be passed); empty otherwise.
  std::string failure_reason;

  bool ok() const { return error == TransportError::kNone; }
  // "status line CR LF (header line CR LF)* CR LF", the raw form of the block.
  std::string RawHeaderBlock() const;
  // Header lines joined by CR LF, without the status line and without a
  // trailing CR LF (the form a request object reports as "all headers").
  std::string HeaderLinesText() const;
};

// What the request routines send requests through. The market layer never knows which one
// answers: the direct one below (libcurl), or the embedded browser's page (a layer of its own).
// An implementation used by several worker threads at once must be safe for that.
class Transport {
 public:
  Transport() = default;
  virtual ~Transport() = default;
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  virtual TransportResponse Perform(const TransportRequest& request) = 0;

 protected:
  Transport(Transport&&) = default;
  Transport& operator=(Transport&&) = default;
};

// One libcurl easy handle. Reusing the same transport for several requests
// keeps connections, TLS sessions and resolved names alive between them.
// Not thread-safe: one transport per thread (see ForThisThread).
class HttpTransport final : public Transport {
 public:
  HttpTransport();
  ~HttpTransport() override;
  HttpTransport(HttpTransport&&) noexcept;
  HttpTransport& operator=(HttpTransport&&) noexcept;
  HttpTransport(const HttpTransport&) = delete;
  HttpTransport& operator=(const HttpTransport&) = delete;

  TransportResponse Perform(const TransportRequest& request) override;

  // The calling thread's own transport, created on first use and released
  // when the thread ends. The request routines use it when the caller hands
  // in no transport, so that a worker's consecutive requests share
  // connections.
  static HttpTransport& ForThisThread();

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
};

// Runs the requests concurrently on the calling thread, at most
// `max_parallel` transfers at a time over a shared connection cache, and
// calls on_done(index, response) on the calling thread as each one ends.
// Returns when every request has ended. Triggering `stop` ends the running
// and the waiting requests with kStopped within about a second; a request's
// own stop token ends that request alone.
void PerformConcurrently(const std::vector<TransportRequest>& requests, int max_parallel,
                         const std::function<void(std::size_t, TransportResponse&&)>& on_done,
                         std::stop_token stop = {});

// Whether the transport can send a header of that name and value: a
// non-empty token name and a value without line breaks.
bool IsSendableHeader(std::string_view name, std::string_view value);

// The request method of the request routines.
enum class HttpMethod { kGet, kPost, kHead, kPut, kOptions, kDelete, kTrace, kConnect };

// The method's name on the request line ("GET", "POST", ...).
std::string_view MethodName(HttpMethod method);

// Checks that a URL is absolute http or https with a host (the transport
// refuses anything else with kBadUrl).
bool IsHttpUrl(std::string_view url);

// Makes sure libcurl's process-wide state is set up; safe to call from any
// thread, any number of times. Called by every transport on creation.
void EnsureCurlInitialised();

}  // namespace qinghe
