// Speed of the new-arrival walk against the simulated marketplace on loopback.
//
// BM_WalkFivePages: a walk storing 5 pages x 30 items with their details into a fresh sj.db,
// pacing 0. Counter cpu_ms_per_100_items is this process's CPU time (user + system, every
// thread; the simulator is a separate process and not counted) per 100 stored items.
// Target: under 50.
//
// BM_PacedWalkOverhead: the same kind of walk with the real 1000 ms pacing over a small shop.
// Its wall time should be (number of waits x 1 s) + network time, where the network time is
// taken from an unpaced walk of the same shop. Counter overhead_pct is the rest as a share of
// the waits; target: within 2.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "market/market_context.h"
#include "market/mtop_get.h"
#include "market/new_arrivals.h"
#include "ports/log_sink.h"
#include "ports/message_port.h"
#include "sim_launcher.h"
#include "store/empty_store.h"
#include "store/local_db.h"
#include "store/shop_store.h"
#include "web/date_time.h"
#include "web/http_object_request.h"
#include "web/session.h"

namespace {

using namespace qinghe;

class NullLog : public LogSink {
 public:
  void WriteLog(std::string_view) override {}
};
class OkMessages : public MessagePort {
 public:
  MessageAnswer ShowMessage(std::string_view, MessageKind) override { return MessageAnswer::kOk; }
};

struct CpuTimes {
  double user = 0;
  double system = 0;
};

CpuTimes ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

struct Sim {
  testing::MarketSimProcess process{testing::MarketSimProcess::Options{.seed = 7}};
  nlohmann::json dataset;
  Sim() {
    HttpObjectParams p;
    p.url = process.BaseUrl() + "/__sim/dataset";
    dataset = nlohmann::json::parse(HttpObjectRequest(p).body, nullptr, false);
  }
  const nlohmann::json* Shop(std::string_view special) const {
    if (!dataset.is_object()) return nullptr;
    for (const auto& s : dataset["shops"]) {
      if (s["special"] == special) return &s;
    }
    return nullptr;
  }
};

Sim& TheSim() {
  static Sim sim;
  return sim;
}

// One walk of `shop` into a fresh store; returns its wall time in seconds and the stored count.
struct WalkResult {
  double wall_seconds = 0;
  std::int64_t stored = 0;
  int result = 0;
};

WalkResult WalkFresh(const nlohmann::json& shop, std::chrono::milliseconds pacing,
                     const char* parent = "/tmp") {
  std::string pattern = std::string(parent) + "/qinghe-market-bench-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return {};
  const std::filesystem::path folder = pattern;
  WalkResult r;
  {
    LocalDb db;
    OpenLocalStore(db, folder / "sj.db");
    InsertShop(db, shop["name"].get<std::string>(), "", "0", shop["id"].get<std::string>(), "",
               FullTimestamp(DateTime::Now()));
    Session session;
    const Endpoints endpoints = Endpoints::WithMarketBase(TheSim().process.BaseUrl());
    FetchMtopToken(session, endpoints, {}, 10);
    NullLog log;
    OkMessages messages;
    MarketContext context;
    context.endpoints = endpoints;
    context.session = &session;
    context.db = &db;
    context.log = &log;
    context.messages = &messages;
    context.pacing = pacing;
    context.timeout_seconds = 10;

    const auto start = std::chrono::steady_clock::now();
    r.result =
        FetchNewArrivals(context, shop["id"].get<std::string>(), shop["name"].get<std::string>());
    r.wall_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ResultSet rs = db.Query("select itemId from dpjk_cp");
    rs.First();
    r.stored = rs.Count();
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return r;
}

void BM_WalkFivePages(benchmark::State& state) {
  const nlohmann::json* shop = TheSim().Shop("big");
  if (!TheSim().process.Running() || shop == nullptr) {
    state.SkipWithError("qinghe-market-sim not available");
    return;
  }
  // Argument 0: sj.db on /tmp (the disk); 1: on /dev/shm (memory), which leaves out the
  // kernel's cost of SQLite's per-commit fsyncs and shows our own code's share.
  const char* parent = state.range(0) == 0 ? "/tmp" : "/dev/shm";
  CpuTimes cpu;
  std::int64_t items = 0;
  for (auto _ : state) {
    const CpuTimes before = ProcessCpuSeconds();
    const WalkResult r = WalkFresh(*shop, std::chrono::milliseconds(0), parent);
    const CpuTimes after = ProcessCpuSeconds();
    cpu.user += after.user - before.user;
    cpu.system += after.system - before.system;
    items += r.stored;
    if (r.result != 1 || r.stored != 150) state.SkipWithError("walk did not store 150 items");
  }
  const double per_100 = items > 0 ? 1000.0 * 100.0 / static_cast<double>(items) : 0;
  state.counters["items"] =
      benchmark::Counter(static_cast<double>(items), benchmark::Counter::kAvgIterations);
  state.counters["cpu_ms_per_100_items"] = (cpu.user + cpu.system) * per_100;
  state.counters["user_ms_per_100_items"] = cpu.user * per_100;
  state.counters["sys_ms_per_100_items"] = cpu.system * per_100;
}
BENCHMARK(BM_WalkFivePages)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PacedWalkOverhead(benchmark::State& state) {
  const nlohmann::json* shop = TheSim().Shop("emoji-titles");
  if (!TheSim().process.Running() || shop == nullptr) {
    state.SkipWithError("qinghe-market-sim not available");
    return;
  }
  for (auto _ : state) {
    const WalkResult network = WalkFresh(*shop, std::chrono::milliseconds(0));
    const WalkResult paced = WalkFresh(*shop, std::chrono::milliseconds(1000));
    // A new item waits before its insert and before its details; the shop stamp waits once.
    const double waits = 2.0 * static_cast<double>(paced.stored) + 1.0;
    const double overhead = paced.wall_seconds - network.wall_seconds - waits;
    state.counters["waits"] = waits;
    state.counters["network_s"] = network.wall_seconds;
    state.counters["paced_wall_s"] = paced.wall_seconds;
    state.counters["overhead_pct"] = 100.0 * overhead / waits;
  }
}
BENCHMARK(BM_PacedWalkOverhead)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
