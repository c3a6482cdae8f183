#include "web/http_transport.h"

#include "web/proxy_address.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>
#include <stdexcept>

namespace qinghe {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxConnectionsPerHost = 6;
// The longest a request loop sleeps without looking at its stop token and
// time limits, when nothing wakes it earlier.
constexpr int kPollMilliseconds = 100;

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && StartsWithNoCase(a, b);
}

bool HasLineBreakOrNul(std::string_view text) {
  // One pass over the bytes; find_first_of would rescan its three-character set per byte, and
  // the Cookie line checked here can run to kilobytes.
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// A name libcurl would send as something else: empty, with a colon or a
// semicolon (its own markers for "remove" and "send empty"), white space or
// line breaks.
bool IsSendableHeaderName(std::string_view name) {
  if (name.empty()) return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7f || c == ':' || c == ';';
  });
}

bool HasHeaderNamed(const std::vector<HeaderField>& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const HeaderField& h) { return EqualsNoCase(h.name, name); });
}

struct CurlUrl {
  CURLU* url = curl_url();
  ~CurlUrl() { curl_url_cleanup(url); }
  CurlUrl() = default;
  CurlUrl(const CurlUrl&) = delete;
  CurlUrl& operator=(const CurlUrl&) = delete;
};

struct CurlSlist {
  curl_slist* list = nullptr;
  ~CurlSlist() { curl_slist_free_all(list); }
  CurlSlist() = default;
  CurlSlist(const CurlSlist&) = delete;
  CurlSlist& operator=(const CurlSlist&) = delete;
  bool Append(const std::string& line) {
    curl_slist* next = curl_slist_append(list, line.c_str());
    if (next == nullptr) return false;
    list = next;
    return true;
  }
};

// Everything the libcurl callbacks of one transfer read and write.
struct TransferState {
  TransportResponse* response = nullptr;
  CURL* easy = nullptr;      // the handle, to read the address of each response as it begins
  std::string response_url;  // the address the response being read answers
  std::stop_token stop;
  std::stop_token batch_stop;  // the stop of a concurrent batch, if any
  std::chrono::milliseconds send_limit{0};
  std::chrono::milliseconds receive_limit{0};
  std::size_t max_body = kMaxBodyBytes;

  bool request_started = false;  // a connection was ready and the request went out
  bool headers_seen = false;     // response header bytes of the current request arrived
  bool sending = false;          // the body was not yet fully handed over
  bool stopped = false;
  bool idle_timeout = false;
  bool too_large = false;
  curl_off_t last_down = -1;
  curl_off_t last_up = -1;
  Clock::time_point last_activity = Clock::now();
};

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* state = static_cast<TransferState*>(user);
  const std::size_t n = size * count;
  std::string_view line(data, n);
  state->last_activity = Clock::now();
  state->headers_seen = true;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    // A new response begins (a redirect hop or an interim 1xx answer): only
    // the final response's headers are reported, but the cookies an earlier
    // hop set are kept apart.
    for (const std::string& earlier : state->response->header_lines) {
      if (earlier.starts_with("Set-Cookie:")) {
        state->response->redirect_set_cookie_lines.push_back(earlier);
        state->response->redirect_set_cookie_urls.push_back(state->response_url);
      }
    }
    char* address = nullptr;
    if (state->easy != nullptr &&
        curl_easy_getinfo(state->easy, CURLINFO_EFFECTIVE_URL, &address) == CURLE_OK &&
        address != nullptr) {
      state->response_url = address;
    }
    state->response->status_line.assign(line);
    state->response->header_lines.clear();
  } else if (!line.empty()) {
    state->response->header_lines.emplace_back(line);
  }
  return n;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* state = static_cast<TransferState*>(user);
  const std::size_t n = size * count;
  std::string& body = state->response->body;
  if (body.size() + n > state->max_body) {
    state->too_large = true;
    return 0;  // makes libcurl abort the transfer with a write error
  }
  body.append(data, n);
  return n;
}

int OnPrerequest(void* user, char*, char*, int, int) {
  auto* state = static_cast<TransferState*>(user);
  state->request_started = true;
  state->headers_seen = false;
  state->last_activity = Clock::now();
  return CURL_PREREQFUNC_OK;
}

// Called by libcurl at least once a second during the whole transfer, also
// while it waits for a silent server; this is where a stop and the idle
// limits of the send and receive phases take effect.
int OnProgress(void* user, curl_off_t, curl_off_t down_now, curl_off_t up_total,
               curl_off_t up_now) {
  auto* state = static_cast<TransferState*>(user);
  if (state->stop.stop_requested() || state->batch_stop.stop_requested()) {
    state->stopped = true;
    return 1;
  }
  if (!state->request_started) return 0;  // the connect budget is libcurl's own
  const auto now = Clock::now();
  if (down_now != state->last_down || up_now != state->last_up) {
    state->last_down = down_now;
    state->last_up = up_now;
    state->last_activity = now;
  }
  state->sending = up_total > 0 && up_now < up_total;
  const auto limit = state->sending ? state->send_limit : state->receive_limit;
  if (limit.count() > 0 && now - state->last_activity > limit) {
    state->idle_timeout = true;
    return 1;
  }
  return 0;
}

TransportError Classify(CURLcode code, const TransferState& state) {
  if (code == CURLE_OK) return TransportError::kNone;
  if (state.stopped) return TransportError::kStopped;
  if (state.too_large || code == CURLE_FILESIZE_EXCEEDED) return TransportError::kBodyTooLarge;
  if (!state.request_started) {
    if (code == CURLE_URL_MALFORMAT || code == CURLE_UNSUPPORTED_PROTOCOL) {
      return TransportError::kBadUrl;
    }
    return TransportError::kSendFailed;
  }
  // Too many redirects: no final response ever arrived.
  if (code == CURLE_TOO_MANY_REDIRECTS) return TransportError::kNoResponse;
  if (!state.headers_seen) {
    if (code == CURLE_SEND_ERROR || (state.idle_timeout && state.sending)) {
      return TransportError::kSendFailed;
    }
    return TransportError::kNoResponse;
  }
  return TransportError::kReadFailed;
}

// One request on one easy handle: the libcurl settings, the callback state
// and what the answer left behind. Not movable: libcurl holds pointers into it.
struct Transfer {
  TransportResponse response;
  TransferState state;
  CurlSlist headers;
  std::array<char, CURL_ERROR_SIZE> error_text{};
  bool via_proxy = false;
  std::string proxy;  // scheme://host:port, without credentials

  Transfer() = default;
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Sets every option of `request` on `easy`; false (with the error in
  // `response`) when the request cannot be sent as given. `request` must
  // outlive the transfer: libcurl reads the body from it.
  bool Setup(CURL* easy, const TransportRequest& request);
  // Reads the outcome of a finished transfer into `response`.
  void Finish(CURL* easy, CURLcode code);

 private:
  bool Fail(TransportError error, std::string detail) {
    response.error = error;
    response.error_detail = std::move(detail);
    return false;
  }
};

bool Transfer::Setup(CURL* easy, const TransportRequest& request) {
  if (!IsHttpUrl(request.url)) return Fail(TransportError::kBadUrl, "not an http or https URL");
  for (const auto& h : request.headers) {
    if (!IsSendableHeader(h.name, h.value)) {
      return Fail(TransportError::kBadHeader, "header cannot be sent: " + h.name);
    }
  }
  if (request.method.empty() || !IsSendableHeader(request.method, "") ||
      HasLineBreakOrNul(request.proxy)) {
    return Fail(TransportError::kBadHeader, "bad method or proxy");
  }
  // Reset clears every option of the previous request but keeps the
  // connection cache, the TLS sessions and the name cache.
  curl_easy_reset(easy);

  for (const auto& h : request.headers) {
    // "Name;" is libcurl's way to send a header with an empty value.
    const std::string line = h.value.empty() ? h.name + ";" : h.name + ": " + h.value;
    if (!headers.Append(line)) return Fail(TransportError::kInternal, "out of memory");
  }
  // libcurl would add these on its own; a request carries only the headers
  // it was given.
  for (const char* own : {"Accept", "Content-Type", "Expect"}) {
    if (!HasHeaderNamed(request.headers, own) && !headers.Append(std::string(own) + ":")) {
      return Fail(TransportError::kInternal, "out of memory");
    }
  }

  state.response = &response;
  state.easy = easy;
  state.stop = request.stop;
  state.send_limit = request.timeouts.send;
  state.receive_limit = request.timeouts.receive;
  state.max_body = request.max_body_bytes;

  bool set_ok = true;
  auto set = [&](CURLcode rc) { set_ok = set_ok && rc == CURLE_OK; };

  set(curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str()));
  set(curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https"));
  set(curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
  set(curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)));
  set(curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L));
  set(curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_text.data()));
  set(curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L));
  set(curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects));
  set(curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.list));
  set(curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                       static_cast<curl_off_t>(request.max_body_bytes)));

  const bool head = request.method == "HEAD";
  const bool post = request.method == "POST";
  if (head) {
    set(curl_easy_setopt(easy, CURLOPT_NOBODY, 1L));
  } else if (post || !request.body.empty()) {
    set(curl_easy_setopt(easy, CURLOPT_POST, 1L));
    set(curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size())));
    set(curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data()));
    if (!post) set(curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str()));
  } else if (request.method != "GET") {
    set(curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str()));
  }

  const auto connect_budget = request.timeouts.resolve + request.timeouts.connect;
  set(curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect_budget.count())));
  set(curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                       static_cast<long>(request.timeouts.total.count())));

  // An empty proxy also keeps libcurl from taking one from the environment.
  set(curl_easy_setopt(easy, CURLOPT_PROXY, request.proxy.c_str()));
  via_proxy = !request.proxy.empty();
  proxy = request.proxy;
  if (via_proxy) {
    set(curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
    if (!request.proxy_user.empty()) {
      set(curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_BASIC)));
      set(curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, request.proxy_user.c_str()));
      set(curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, request.proxy_password.c_str()));
    }
  }
  if (!request.server_user.empty()) {
    set(curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<unsigned long>(CURLAUTH_BASIC)));
    set(curl_easy_setopt(easy, CURLOPT_USERNAME, request.server_user.c_str()));
    set(curl_easy_setopt(easy, CURLOPT_PASSWORD, request.server_password.c_str()));
  }
  if (!request.extra_ca_file.empty()) {
    // The file replaces libcurl's CA bundle while the system's hashed
    // certificate folder (CAPATH) stays in use, so the system store is still
    // trusted. A connection made under this setting is only reused by
    // requests with the same setting.
    set(curl_easy_setopt(easy, CURLOPT_CAINFO, request.extra_ca_file.c_str()));
  }

  set(curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader));
  set(curl_easy_setopt(easy, CURLOPT_HEADERDATA, &state));
  set(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody));
  set(curl_easy_setopt(easy, CURLOPT_WRITEDATA, &state));
  set(curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &OnPrerequest));
  set(curl_easy_setopt(easy, CURLOPT_PREREQDATA, &state));
  set(curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &OnProgress));
  set(curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &state));
  set(curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L));

  if (!set_ok) {
    curl_easy_reset(easy);
    return Fail(TransportError::kInternal, "libcurl refused an option");
  }
  return true;
}

void Transfer::Finish(CURL* easy, CURLcode code) {
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  // Drop pointers into this transfer before it goes away.
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, nullptr);

  response.error = Classify(code, state);
  if (!state.headers_seen) {
    response.status_line.clear();
    response.header_lines.clear();
  }
  response.status = state.headers_seen ? static_cast<int>(status) : 0;
  if (state.headers_seen) {
    char* effective = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK &&
        effective != nullptr) {
      response.final_url = effective;
    }
  } else {
    response.redirect_set_cookie_lines.clear();
    response.redirect_set_cookie_urls.clear();
  }
  if (response.error != TransportError::kNone) {
    response.error_detail = error_text[0] != '\0' ? error_text.data() : curl_easy_strerror(code);
    if (state.idle_timeout) response.error_detail = "no data moved within the time limit";
    if (response.error == TransportError::kBodyTooLarge) response.body.clear();
  }
  if (via_proxy) {
    long connect_status = 0;
    curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &connect_status);
    // Every connection goes to the proxy, so one that cannot be made is the proxy's fault, as is
    // a tunnel or SOCKS handshake it refused.
    if (connect_status == 407) {
      response.failure_reason = ProxyFailureText(proxy, kProxyWantsCredentialsText);
    } else if (code == CURLE_COULDNT_RESOLVE_PROXY || code == CURLE_COULDNT_CONNECT ||
               code == CURLE_PROXY || (connect_status >= 300 && code != CURLE_OK)) {
      response.failure_reason =
          ProxyFailureText(proxy, std::string(kProxyUnusableText) + response.error_detail);
    }
  }
}

}  // namespace

void EnsureCurlInitialised() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      throw std::runtime_error("libcurl could not be initialised");
    }
  });
}

std::string_view MethodName(HttpMethod method) {
  static constexpr std::array<std::string_view, 8> kNames = {
      "GET", "POST", "HEAD", "PUT", "OPTIONS", "DELETE", "TRACE", "CONNECT"};
  const auto index = static_cast<std::size_t>(method);
  return index < kNames.size() ? kNames[index] : kNames[0];
}

bool IsSendableHeader(std::string_view name, std::string_view value) {
  return IsSendableHeaderName(name) && !HasLineBreakOrNul(value);
}

bool IsHttpUrl(std::string_view url) {
  if (url.empty() || HasLineBreakOrNul(url)) return false;
  CurlUrl parsed;
  if (parsed.url == nullptr) return false;
  const std::string text(url);
  if (curl_url_set(parsed.url, CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return false;
  char* scheme = nullptr;
  char* host = nullptr;
  bool ok = curl_url_get(parsed.url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(parsed.url, CURLUPART_HOST, &host, 0) == CURLUE_OK;
  if (ok) {
    ok = (EqualsNoCase(scheme, "http") || EqualsNoCase(scheme, "https")) && host[0] != '\0';
  }
  curl_free(scheme);
  curl_free(host);
  return ok;
}

std::string TransportResponse::RawHeaderBlock() const {
  if (status_line.empty()) return {};
  std::string block = status_line + "\r\n";
  for (const auto& line : header_lines) block += line + "\r\n";
  block += "\r\n";
  return block;
}

std::string TransportResponse::HeaderLinesText() const {
  std::string text;
  for (std::size_t i = 0; i < header_lines.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += header_lines[i];
  }
  return text;
}

// An easy handle driven through a multi handle of its own: the multi handle
// holds the connection and name caches between requests, and its poll can be
// woken from another thread, which is how a stop ends a waiting request at
// once instead of at libcurl's next progress tick.
struct HttpTransport::Handle {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  Handle() : easy(curl_easy_init()), multi(curl_multi_init()) {}
  ~Handle() {
    if (multi != nullptr) curl_multi_cleanup(multi);
    if (easy != nullptr) curl_easy_cleanup(easy);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
};

HttpTransport::HttpTransport() {
  EnsureCurlInitialised();
  handle_ = std::make_unique<Handle>();
}

HttpTransport::~HttpTransport() = default;
HttpTransport::HttpTransport(HttpTransport&&) noexcept = default;
HttpTransport& HttpTransport::operator=(HttpTransport&&) noexcept = default;

HttpTransport& HttpTransport::ForThisThread() {
  thread_local HttpTransport transport;
  return transport;
}

TransportResponse HttpTransport::Perform(const TransportRequest& request) {
  Transfer transfer;
  if (!handle_ || handle_->easy == nullptr) {
    transfer.response.error = TransportError::kInternal;
    transfer.response.error_detail = "no libcurl handle";
    return std::move(transfer.response);
  }
  CURL* easy = handle_->easy;
  CURLM* multi = handle_->multi;
  if (multi == nullptr) {
    transfer.response.error = TransportError::kInternal;
    transfer.response.error_detail = "no libcurl multi handle";
    return std::move(transfer.response);
  }
  if (!transfer.Setup(easy, request)) return std::move(transfer.response);
  if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
    transfer.response.error = TransportError::kInternal;
    transfer.response.error_detail = "libcurl refused the transfer";
    return std::move(transfer.response);
  }
  std::stop_callback wake(request.stop, [multi] { curl_multi_wakeup(multi); });
  CURLcode code = CURLE_OK;
  bool done = false;
  while (!done) {
    if (request.stop.stop_requested()) {
      transfer.state.stopped = true;
      code = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      code = CURLE_FAILED_INIT;
      break;
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
        code = message->data.result;
        done = true;
      }
    }
    if (!done && running == 0) {
      code = CURLE_FAILED_INIT;  // ended without a result: should not happen
      break;
    }
    if (!done) curl_multi_poll(multi, nullptr, 0, kPollMilliseconds, nullptr);
  }
  // Removing an unfinished transfer closes its connection.
  curl_multi_remove_handle(multi, easy);
  transfer.Finish(easy, code);
  return std::move(transfer.response);
}

void PerformConcurrently(const std::vector<TransportRequest>& requests, int max_parallel,
                         const std::function<void(std::size_t, TransportResponse&&)>& on_done,
                         std::stop_token stop) {
  EnsureCurlInitialised();
  const std::size_t slots =
      std::clamp<std::size_t>(static_cast<std::size_t>(std::max(max_parallel, 1)), 1, 64);
  CURLM* multi = curl_multi_init();
  if (multi == nullptr) {
    for (std::size_t i = 0; i < requests.size(); ++i) {
      TransportResponse failed;
      failed.error = TransportError::kInternal;
      on_done(i, std::move(failed));
    }
    return;
  }
  // Six connections per host at most, as browsers do: more gains nothing on
  // small files and a server's accept queue may be short.
  curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS,
                    static_cast<long>(std::min<std::size_t>(slots, kMaxConnectionsPerHost)));
  curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, static_cast<long>(slots));

  struct Slot {
    CURL* easy = nullptr;
    std::unique_ptr<Transfer> transfer;
    std::size_t index = 0;
  };
  std::vector<Slot> pool(slots);
  for (auto& slot : pool) slot.easy = curl_easy_init();

  std::size_t next = 0;
  std::size_t running = 0;
  auto start_next = [&](Slot& slot) {
    while (next < requests.size()) {
      const std::size_t index = next++;
      auto transfer = std::make_unique<Transfer>();
      if (stop.stop_requested()) {
        transfer->response.error = TransportError::kStopped;
        on_done(index, std::move(transfer->response));
        continue;
      }
      transfer->state.batch_stop = stop;
      if (slot.easy != nullptr && transfer->Setup(slot.easy, requests[index]) &&
          curl_multi_add_handle(multi, slot.easy) == CURLM_OK) {
        slot.transfer = std::move(transfer);
        slot.index = index;
        ++running;
        return;
      }
      if (transfer->response.ok()) transfer->response.error = TransportError::kInternal;
      on_done(index, std::move(transfer->response));
    }
  };
  for (auto& slot : pool) start_next(slot);

  std::stop_callback wake(stop, [multi] { curl_multi_wakeup(multi); });
  while (running > 0) {
    if (stop.stop_requested()) {
      for (auto& slot : pool) {
        if (!slot.transfer) continue;
        curl_multi_remove_handle(multi, slot.easy);
        slot.transfer->state.stopped = true;
        slot.transfer->Finish(slot.easy, CURLE_ABORTED_BY_CALLBACK);
        on_done(slot.index, std::move(slot.transfer->response));
        slot.transfer.reset();
        --running;
        start_next(slot);  // reports the waiting requests as stopped
      }
      break;
    }
    int still_running = 0;
    curl_multi_perform(multi, &still_running);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      auto slot = std::find_if(pool.begin(), pool.end(),
                               [&](const Slot& s) { return s.easy == message->easy_handle; });
      if (slot == pool.end()) continue;
      const CURLcode code = message->data.result;
      curl_multi_remove_handle(multi, slot->easy);
      --running;
      slot->transfer->Finish(slot->easy, code);
      on_done(slot->index, std::move(slot->transfer->response));
      slot->transfer.reset();
      start_next(*slot);
    }
    if (running > 0) curl_multi_poll(multi, nullptr, 0, kPollMilliseconds, nullptr);
  }

  for (auto& slot : pool) {
    if (slot.easy != nullptr) curl_easy_cleanup(slot.easy);
  }
  curl_multi_cleanup(multi);
}

}  // namespace qinghe
