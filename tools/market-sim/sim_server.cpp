#include "sim_server.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

#include "api_set.h"
#include "browser_guard.h"
#include "connection_reset.h"
#include "control.h"
#include "gateway.h"
#include "login_pages.h"
#include "punish_pages.h"
#include "shop_search.h"
#include "text_util.h"

namespace qinghe::sim {
namespace {

constexpr int64_t kMaxLatencyMs = 30000;
// 80 << 20 is 83 886 080 bytes of padding when a huge-body rule names no value.
constexpr int64_t kDefaultHugeBytes = 80LL << 20;  // beyond the program's 64 MiB body cap
constexpr int64_t kMaxHugeBytes = 1LL << 32;
// Largest filler piece built per provider call, so even 4 GiB of padding costs at most 64 KiB of
// memory at a time.
constexpr size_t kPadChunk = size_t{64} * 1024;

// Keeps a lone "/" and otherwise strips any number of trailing slashes: "/a//" becomes "/a".
std::string_view WithoutTrailingSlash(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

Answer ErrorPage(int status, std::string_view text) {
  Answer a;
  a.status = status;
  a.content_type = "text/html;charset=utf-8";
  a.body = "<html><head><title>" + std::to_string(status) + "</title></head><body><h1>" +
           std::string(text) + "</h1></body></html>";
  return a;
}

// Streams the answer with `pad` bytes of padding inserted at a.pad_at, without building the
// padded body in memory. With `cut_after` set, the stream stops (and the connection closes)
// after that many bytes, although the whole length was announced.
void StreamAnswer(httplib::Response& res, const std::shared_ptr<Answer>& a, size_t pad,
                  size_t cut_after) {
  // Traced with a 10-byte body, pad_at 4 and pad 100: total is 110; offsets 0..3 are body bytes,
  // 4..103 are filler, and 104..109 map back to body bytes 4..9 through `offset - pad`. A pad_at
  // past the end of the body is clamped, which puts all the padding after the body.
  const size_t total = a->body.size() + pad;
  const size_t head = std::min(a->pad_at, a->body.size());
  const std::string content_type = a->content_type;
  // The lambda holds its own copy of the shared pointer, so the Answer stays alive after Handle
  // returns while the library keeps pulling bytes.
  res.set_content_provider(
      total, content_type,
      [a, pad, head, total, cut_after](size_t offset, size_t length, httplib::DataSink& sink) {
        // Returning false ends the provider, so a stream cut at cut_after delivers fewer bytes
        // than the announced total.
        if (offset >= cut_after) return false;
        size_t end = std::min({offset + length, total, cut_after});
        // One piece per call: the head of the body, the padding, or the tail.
        if (offset < head) {
          end = std::min(end, head);
          return sink.write(a->body.data() + offset, end - offset);
        }
        if (offset < head + pad) {
          end = std::min({end, head + pad, offset + kPadChunk});
          const std::string filler(end - offset, a->pad_char);
          return sink.write(filler.data(), filler.size());
        }
        const size_t from = offset - pad;
        return sink.write(a->body.data() + from, end - offset);
      });
}

}  // namespace

const char* RequestKindName(RequestKind kind) {
  switch (kind) {
    case RequestKind::kTokenCall:
      return "token";
    case RequestKind::kListCall:
      return "list";
    case RequestKind::kDetailsCall:
      return "details";
    case RequestKind::kShopInfoCall:
      return "shopinfo";
    case RequestKind::kSearch:
      return "search";
    case RequestKind::kPicture:
      return "picture";
    case RequestKind::kLoginPage:
      return "login";
    case RequestKind::kNoticePage:
      return "notice";
    case RequestKind::kPunishPage:
      return "punish";
    case RequestKind::kOther:
      return "other";
  }
  return "other";
}

RequestKind ClassifyPath(const std::string& full_path) {
  // Trailing slashes are stripped from both sides for the gateway paths, so "/x/" and "/x" match
  // alike. The search path is compared with only the request's slashes removed, and pictures match
  // by the "/pic/" prefix.
  const std::string_view path = WithoutTrailingSlash(full_path);
  if (path == WithoutTrailingSlash(kListPath)) return RequestKind::kListCall;
  if (path == WithoutTrailingSlash(kDetailsPath)) return RequestKind::kDetailsCall;
  if (path == WithoutTrailingSlash(kTokenPath)) return RequestKind::kTokenCall;
  if (path == kSearchPath) return RequestKind::kSearch;
  if (path.starts_with("/pic/")) return RequestKind::kPicture;
  if (path == "/login.htm" || path == "/mytaobao/index.html" || path == "/mlapp/mytaobao.html" ||
      path == "/item.htm") {
    return RequestKind::kLoginPage;
  }
  if (path == "/ruanjian/sxjk.html" || path == "/ruanjian/sxjk1.html") {
    return RequestKind::kNoticePage;
  }
  if (IsPunishPath(path)) return RequestKind::kPunishPage;
  return RequestKind::kOther;
}

SimServer::SimServer(const SimOptions& options) : options_(options) {
  ctx_.seed = options.seed;
  ctx_.app_keys = options.app_keys;
  ctx_.browser_only = options.browser_only;
  ctx_.log.SetCapacity(options.log_capacity);
  for (const FaultRule& rule : options.faults) ctx_.faults.Add(rule);
  if (!options.notice.empty()) ctx_.notices.Set(0, options.notice);
  if (!options.notice1.empty()) ctx_.notices.Set(1, options.notice1);
}

bool SimServer::Start(std::string* error) {
  if (options_.tls) {
    tls_ = MakeTestCertificate();
    if (!tls_.cert) {
      *error = "could not make the TLS certificate";
      return false;
    }
    server_ = std::make_unique<httplib::SSLServer>(tls_.cert.get(), tls_.key.get());
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  if (!server_->is_valid()) {
    *error = "could not set up the server";
    return false;
  }
  const int threads = options_.threads;
  // The library calls this factory for its task queue, which gives a pool of exactly --threads
  // workers.
  server_->new_task_queue = [threads] {
    return new httplib::ThreadPool(static_cast<size_t>(threads));
  };
  // One connection may carry up to a million requests and stay idle up to five seconds; request
  // bodies are capped at 1 MiB.
  server_->set_keep_alive_max_count(1000000);
  server_->set_keep_alive_timeout(5);
  server_->set_payload_max_length(1 << 20);
  server_->set_tcp_nodelay(true);
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); };
  // A request with neither Content-Length nor Transfer-Encoding has no body (HTTP/1.1), but the
  // HTTP library waits for one on POST and DELETE until its read time-out and then answers 400
  // on its own. Such requests (curl -X POST 'http://.../__sim/faults?kind=http500') are answered
  // here at once, before the library starts to read.
  server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    // Only bodiless POST and DELETE requests are taken here; everything else, including a POST
    // that announces a body, goes through the normal routes below.
    const bool bodiless = !req.has_header("Content-Length") && !req.has_header("Transfer-Encoding");
    if (!bodiless || (req.method != "POST" && req.method != "DELETE")) {
      return httplib::Server::HandlerResponse::Unhandled;
    }
    Handle(req, res);
    return httplib::Server::HandlerResponse::Handled;
  });
  server_->Get(".*", handler);
  server_->Post(".*", handler);
  server_->Delete(".*", handler);

  if (options_.port == 0) {
    // bind_to_any_port returns the chosen port, or a non-positive value on failure; port_ starts
    // at -1, so a failed bind_to_port also lands in the error branch.
    port_ = server_->bind_to_any_port("127.0.0.1");
  } else if (server_->bind_to_port("127.0.0.1", options_.port)) {
    port_ = options_.port;
  }
  if (port_ <= 0) {
    *error = "could not bind 127.0.0.1:" + std::to_string(options_.port);
    return false;
  }

  ctx_.host_port = "127.0.0.1:" + std::to_string(port_);
  ctx_.origin = std::string(options_.tls ? "https://" : "http://") + ctx_.host_port;
  DatasetOptions data_options;
  data_options.seed = options_.seed;
  data_options.shops = options_.shops;
  data_options.items = options_.items;
  data_options.specials = options_.specials;
  // Without --now the clock is the wall time at start, so the data set's times differ from run to
  // run even for the same seed.
  data_options.now_seconds = options_.now.value_or(static_cast<int64_t>(std::time(nullptr)));
  ctx_.data = BuildDataset(data_options);
  ctx_.growth = PlanGrowth(ctx_.data, options_.seed);
  ctx_.api_set = options_.api_set;
  ctx_.current_list_api = options_.current_list_api;
  ctx_.released = std::make_unique<std::atomic<int>[]>(ctx_.data.shops.size());
  // Pre-renders the answers from the data set built above, so it runs only after the data, growth
  // and API settings are in place.
  RenderGatewayAnswers(ctx_);
  return true;
}

bool SimServer::Run() {
  return server_->listen_after_bind();
}

void SimServer::Stop() {
  if (!server_) return;
  // httplib ignores stop() until listening has begun.
  for (int i = 0; i < 1000 && !server_->is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  server_->stop();
}

void SimServer::Handle(const httplib::Request& req, httplib::Response& res) {
  if (req.path.starts_with("/__sim/")) {
    HandleControl(ctx_, req, res);
    return;
  }
  const RequestKind kind = ClassifyRequest(ctx_, req.path);

  LoggedRequest entry;
  entry.method = req.method;
  entry.path = req.path;
  // The query is cut from the raw target, so the log keeps it percent-encoded, as sent.
  const size_t question = req.target.find('?');
  if (question != std::string::npos) entry.query = req.target.substr(question + 1);
  entry.kind = RequestKindName(kind);
  for (const auto& [name, value] : req.headers) {
    // The HTTP library files the connection's addresses among the headers; they were not sent.
    if (name == "LOCAL_ADDR" || name == "LOCAL_PORT" || name == "REMOTE_ADDR" ||
        name == "REMOTE_PORT") {
      continue;
    }
    entry.headers.emplace_back(name, value);
  }
  entry.cookies = ParseCookieHeader(req.get_header_value("Cookie"));
  entry.body_size = req.body.size();
  // Logged before faults are taken, so a request that is later delayed, reset or failed still
  // appears in the log.
  ctx_.log.Add(std::move(entry));

  // The item id goes in as a callback rather than a value, which leaves it to Take whether to
  // extract it from the request.
  const ActiveFaults faults =
      ctx_.faults.Take(req.path, kind, [&req] { return DetailsItemId(req); });
  if (faults.Has(FaultKind::kLatency)) {
    // A latency rule without a value waits 1000 ms; larger values are held to 30 s.
    const int64_t ms = std::min(faults.Value(FaultKind::kLatency, 1000), kMaxLatencyMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
  // When the reset does not take place, the request goes on to a normal answer.
  if (faults.Has(FaultKind::kReset) && ResetConnection(req.local_port, req.remote_port)) {
    res.status = 500;  // never reaches the client: the connection is gone
    return;
  }

  Answer a;
  std::optional<Answer> refused;
  // "/" gets the origin page ahead of the browser guard, since that page is what sets the cookie
  // the guard looks for.
  if (req.path == "/") {
    a = OriginPage(ctx_.browser_only);
  } else if (ctx_.browser_only && (refused = BrowserGuard(ctx_, kind, req))) {
    a = std::move(*refused);
  } else {
    switch (kind) {
      case RequestKind::kTokenCall:
        a = TokenCall(ctx_, req, faults);
        break;
      case RequestKind::kListCall:
      case RequestKind::kDetailsCall:
      case RequestKind::kShopInfoCall:
        a = SignedCall(ctx_, kind, req, faults);
        break;
      case RequestKind::kSearch:
        a = SearchPage(ctx_, req, faults);
        break;
      case RequestKind::kPicture:
        a = ctx_.pictures.Serve(req.path, faults.Has(FaultKind::kNotImage));
        break;
      case RequestKind::kLoginPage:
        a = req.path == "/login.htm"  ? LoginPage(ctx_, req)
            : req.path == "/item.htm" ? ItemPage(ctx_, req)
                                      : AccountPage(ctx_, req);
        break;
      case RequestKind::kNoticePage:
        a = ctx_.notices.Serve(req.path == "/ruanjian/sxjk1.html" ? 1 : 0);
        break;
      case RequestKind::kPunishPage:
        a = PunishPage(ctx_, req);
        break;
      case RequestKind::kOther:
        a = ErrorPage(404, "404 Not Found");
        break;
    }
  }

  // A fresh error page replaces the status, the body and the headers alike.
  if (faults.Has(FaultKind::kHttp500)) a = ErrorPage(500, "500 Internal Server Error");
  // Applied after the 500 rule, so with both in force the client sees this 200 page; unlike the
  // 500 page, it keeps the answer's headers.
  if (faults.Has(FaultKind::kNonJsonp)) {
    Answer page = ErrorPage(200, "系统繁忙，请稍后再试");
    page.headers = std::move(a.headers);
    a = std::move(page);
  }
  if (faults.Has(FaultKind::kTruncate)) {
    // Halving rounds down, so a 101-byte body keeps 50 bytes; pad_at is clamped so StreamAnswer's
    // head still lies inside the shortened body, which is sent with a matching length.
    a.body.resize(a.body.size() / 2);
    a.pad_at = std::min(a.pad_at, a.body.size());
  }

  res.status = a.status;
  for (const auto& [name, value] : a.headers) res.set_header(name, value);
  const bool huge = faults.Has(FaultKind::kHuge);
  const bool short_body = faults.Has(FaultKind::kShortBody);
  if (!huge && !short_body) {
    // This HTTP library copies the body whatever is passed.
    res.set_content(a.body, a.content_type);
    return;
  }
  // Traced for a short-body rule alone on a 1000-byte body: pad is 0, a total of 1000 is
  // announced, and the stream stops after 500 bytes. With a huge rule as well, the cut falls at
  // half of the body plus the padding.
  const size_t pad = huge ? static_cast<size_t>(std::min(
                                faults.Value(FaultKind::kHuge, kDefaultHugeBytes), kMaxHugeBytes))
                          : 0;
  const size_t total = a.body.size() + pad;
  StreamAnswer(res, std::make_shared<Answer>(std::move(a)), pad, short_body ? total / 2 : total);
}

}  // namespace qinghe::sim
