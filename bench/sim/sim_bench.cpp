// Signed answers per second of qinghe-market-sim on one core: the simulator is pinned to
// CPU 0 and the benchmark's clients (keep-alive connections) run on the other CPUs.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <sched.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/market_sim_process.h"

namespace {

std::unique_ptr<qinghe::testing::MarketSimProcess> g_sim;
std::string g_cookie;
std::vector<std::string> g_list_urls;
std::vector<std::string> g_details_urls;

std::string Md5Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0xf];
  }
  return out;
}

std::string UrlEncodeAll(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (std::isalnum(b) || b == '-' || b == '.') {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xf];
    }
  }
  return out;
}

std::string SignedUrl(const std::string& token, const std::string& path, const std::string& tail,
                      const std::string& data) {
  const std::string t = "1715059200123";
  return path + "?jsv=2.4.5&appKey=30691825&t=" + t +
         "&sign=" + Md5Hex(token + "&" + t + "&30691825&" + data) + tail + UrlEncodeAll(data);
}

// Takes a token, then prepares signed list-page and details URLs over the first shops. The
// shop and item ids are read from the simulator's data set endpoint.
bool Prepare() {
  httplib::Client client("127.0.0.1", g_sim->port());
  const auto token = client.Post("/h5/mtop.taobao.baichuan.smb.get/1.0/?jsv=2.4.0", "",
                                 "application/x-www-form-urlencoded");
  if (!token) return false;
  std::string tk;
  for (size_t i = 0; i < token->get_header_value_count("Set-Cookie"); ++i) {
    const std::string line = token->get_header_value("Set-Cookie", i);
    const std::string pair = line.substr(0, line.find(';'));
    g_cookie += (g_cookie.empty() ? "" : "; ") + pair;
    if (pair.starts_with("_m_h5_tk=")) tk = pair.substr(9, 32);
  }
  const auto dataset = client.Get("/__sim/dataset");
  if (!dataset || tk.size() != 32) return false;
  // A light scan of the data set text for "id" and the first "itemId" of each shop keeps
  // the benchmark free of a JSON dependency.
  const std::string& text = dataset->body;
  size_t at = 0;
  for (int shop = 0; shop < 8; ++shop) {
    at = text.find("\"id\": \"", at);
    if (at == std::string::npos) break;
    const size_t start = at + 7;
    const std::string shop_id = text.substr(start, text.find('"', start) - start);
    const size_t item_at = text.find("\"itemId\": \"", start);
    if (item_at == std::string::npos) break;
    const std::string item_id = text.substr(item_at + 11, 12);
    at = start;
    g_list_urls.push_back(SignedUrl(
        tk, "/h5/mtop.shop.newarrival.list.get/1.1/",
        "&api=mtop.shop.newarrival.list.get&v=1.1&type=jsonp&H5Request=true&preventFallback=true"
        "&dataType=jsonp&callback=mtopjsonp1&data=",
        R"({"direction":1,"userId":")" + shop_id +
            R"(","pageSize":30,"needPreNew":true,"id":0,"curPage":1})"));
    g_details_urls.push_back(SignedUrl(
        tk, "/h5/mtop.taobao.detail.getdetail/6.0/",
        "&api=mtop.taobao.detail.getdetail&v=6.0&dataType=jsonp&ttid=2017%40taobao_h5_6.6.0"
        "&AntiCreep=true&type=jsonp&callback=mtopjsonp3&data=",
        R"({"itemNumId":")" + item_id + R"("})"));
  }
  return !g_list_urls.empty();
}

// CPU time the simulator process has used so far (user + system), in seconds.
double SimCpuSeconds() {
  FILE* f = std::fopen(("/proc/" + std::to_string(g_sim->pid()) + "/stat").c_str(), "r");
  if (!f) return 0;
  char buffer[1024];
  const size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
  std::fclose(f);
  buffer[n] = '\0';
  // Fields after the command name (which is in parentheses): utime and stime are the 12th
  // and 13th of them.
  const char* p = std::strrchr(buffer, ')');
  if (!p) return 0;
  unsigned long utime = 0;
  unsigned long stime = 0;
  if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) !=
      2) {
    return 0;
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::atomic<int64_t> g_answers{0};
double g_cpu_before = 0;

void RunSigned(benchmark::State& state, const std::vector<std::string>& urls) {
  if (state.thread_index() == 0) {
    g_answers = 0;
    g_cpu_before = SimCpuSeconds();
  }
  httplib::Client client("127.0.0.1", g_sim->port());
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  client.set_read_timeout(10);
  const httplib::Headers headers{{"Cookie", g_cookie}};
  size_t n = static_cast<size_t>(state.thread_index());
  int64_t bytes = 0;
  for (auto _ : state) {
    const auto res = client.Get(urls[n++ % urls.size()], headers);
    if (!res || res->status != 200 || res->body.find("SUCCESS::") == std::string::npos) {
      state.SkipWithError("signed call failed");
      break;
    }
    bytes += static_cast<int64_t>(res->body.size());
    g_answers.fetch_add(1, std::memory_order_relaxed);
  }
  // The loop ends on a barrier of all threads, so thread 0 sees every answer here.
  if (state.thread_index() == 0) {
    const double cpu = SimCpuSeconds() - g_cpu_before;
    // Answers the simulator gives per second of its own CPU time: its capacity on one core,
    // whatever else the machine is doing.
    state.counters["sim_answers_per_cpu_s"] = cpu > 0 ? static_cast<double>(g_answers) / cpu : 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(bytes);
}

void BM_SignedListPage(benchmark::State& state) {
  RunSigned(state, g_list_urls);
}
void BM_SignedDetails(benchmark::State& state) {
  RunSigned(state, g_details_urls);
}

BENCHMARK(BM_SignedListPage)->Threads(1)->Threads(4)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_SignedDetails)->Threads(1)->Threads(4)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::string error;
  g_sim = qinghe::testing::MarketSimProcess::Start(
      {"--seed", "1", "--cpu", "0", "--log-max", "1000", "--threads", "8"}, &error);
  if (!g_sim || !Prepare()) {
    std::fprintf(stderr, "sim_bench: cannot start or prepare the simulator: %s\n", error.c_str());
    return 1;
  }
  // Keep the clients off the simulator's CPU when there is another one.
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int cpu = 1; cpu < CPU_SETSIZE && cpu < 64; ++cpu) CPU_SET(cpu, &set);
  sched_setaffinity(0, sizeof set, &set);

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_sim.reset();
  return 0;
}
