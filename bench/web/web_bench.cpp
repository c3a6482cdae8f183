// Speed of the HTTP layer against a local cpp-httplib server:
//   - small GET requests one after another on one thread, over the thread's
//     reused connection (target: at least 2,000 per second);
//   - 100 pictures of 10 KiB downloaded concurrently (target: under 0.5 s).
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sys/socket.h>

#include <memory>
#include <string>
#include <thread>

#include "web/http_object_request.h"
#include "web/http_transport.h"
#include "web/picture_get.h"

namespace {

class LocalServer {
 public:
  LocalServer() {
    server_.new_task_queue = [] { return new httplib::ThreadPool(16); };
    server_.set_tcp_nodelay(true);
    server_.set_keep_alive_max_count(1000000);
    int listen_fd = -1;
    server_.set_socket_options([&listen_fd](int fd) {
      int yes = 1;
      ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
      listen_fd = fd;
    });
    server_.Get("/small", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("{\"ret\":[\"SUCCESS::ok\"]}", "application/json");
    });
    const std::string picture(10 * 1024, '\x7f');
    server_.Get(R"(/pic/\d+\.jpg)", [picture](const httplib::Request&, httplib::Response& res) {
      res.set_content(picture, "image/jpeg");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (listen_fd >= 0) ::listen(listen_fd, 256);  // the library's backlog is only 5
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    for (int i = 0; i < 5000 && !server_.is_running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ~LocalServer() {
    server_.stop();
    thread_.join();
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

LocalServer& Server() {
  static LocalServer server;
  return server;
}

// The marketplace calls' path: HttpObjectRequest with a cookie text, over the
// calling thread's transport.
void BM_SmallGetObjectRequest(benchmark::State& state) {
  qinghe::HttpObjectParams params;
  params.url = Server().Url("/small");
  params.cookies = "a=1; _m_h5_tk=0123456789abcdef0123456789abcdef_1700000000000";
  std::int64_t failures = 0;
  for (auto _ : state) {
    const auto result = qinghe::HttpObjectRequest(params);
    if (result.status != 200) ++failures;
    benchmark::DoNotOptimize(result.body.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["requests_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["failures"] = static_cast<double>(failures);
}
BENCHMARK(BM_SmallGetObjectRequest)->MinTime(2.0)->UseRealTime();

// The bare transport, for comparison.
void BM_SmallGetTransport(benchmark::State& state) {
  qinghe::TransportRequest request;
  request.url = Server().Url("/small");
  qinghe::HttpTransport transport;
  std::int64_t failures = 0;
  for (auto _ : state) {
    const auto response = transport.Perform(request);
    if (response.status != 200) ++failures;
    benchmark::DoNotOptimize(response.body.data());
  }
  state.counters["requests_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["failures"] = static_cast<double>(failures);
}
BENCHMARK(BM_SmallGetTransport)->MinTime(2.0)->UseRealTime();

// 100 pictures of 10 KiB at once; one iteration is one whole batch.
void BM_Pictures100x10KiB(benchmark::State& state) {
  std::vector<std::string> urls;
  for (int i = 0; i < 100; ++i) urls.push_back(Server().Url("/pic/" + std::to_string(i) + ".jpg"));
  std::int64_t missing = 0;
  for (auto _ : state) {
    const auto pictures = qinghe::PictureGetMany(urls);
    for (const auto& p : pictures) missing += p.size() == 10 * 1024 ? 0 : 1;
  }
  state.counters["missing"] = static_cast<double>(missing);
}
BENCHMARK(BM_Pictures100x10KiB)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
