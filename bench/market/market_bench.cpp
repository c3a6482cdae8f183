// Speed of the new-arrival walk against the simulated marketplace on loopback.
//
// BM_WalkFivePages: a walk storing 5 pages x 30 items with their details into a fresh sj.db,
// pacing 0. Counter cpu_ms_per_100_items is this process's CPU time (user + system, every
// thread; the simulator is a separate process and not counted) per 100 stored items.
// Target: under 50.
//
// BM_StoreShareOfWalk: the store routines of the same walk alone, to tell the client's own CPU
// from the cost of the store's per-item commits.
//
// BM_PacedWalkOverhead: a walk with the real 1000 ms pacing over a small shop, sj.db on disk.
// Its wall time should be (number of waits x 1 s) + network time, the network time being what
// an unpaced walk spends waiting for the simulator. Counter overhead_pct is the rest as a share
// of the waits; target: within 2.
//
// BM_RequestsPerShop: gateway requests (list pages + details calls) one update of one shop makes,
// the full walk (argument 1 = 0) beside the lighter walk (1), for three cases (argument 0):
// 0 nothing new since the last run, 1 three new items, 2 a first run over 150 items, 3 nothing
// new the next day, the items stored a month ago. Target:
// the lighter walk at <= 1.2 requests when nothing is new (the floor is 1).
//
// BM_RequestsPerShopCurrent: the same count on today's calls (--route current): 0 nothing new,
// 1 three items released since the last run, 2 a first run (which also asks the shop-info call
// once for the shop id). Target: no more requests than the classic calls for the same news.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/date_time.h"
#include "market/item_details.h"
#include "market/market_context.h"
#include "market/mtop_get.h"
#include "market/new_arrivals.h"
#include "market/route_book.h"
#include "ports/worker_events.h"
#include "store/empty_store.h"
#include "store/item_store.h"
#include "store/sqlite_store.h"
#include "support/market_sim_control.h"
#include "support/market_sim_process.h"
#include "web/session.h"

namespace {

using namespace qinghe;

// Takes every event of the walk and shows nothing; boxes keep their default answer.
class NullObserver : public WorkerObserver {
 public:
  void OnEvent(const WorkerEvent&) override {}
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

// CPU milliseconds (user, system and both) per 100 stored items, as counters of `state`.
void ReportCpuPer100Items(benchmark::State& state, const CpuTimes& cpu, std::int64_t items) {
  const double per_100 = items > 0 ? 1000.0 * 100.0 / static_cast<double>(items) : 0;
  state.counters["cpu_ms_per_100_items"] = (cpu.user + cpu.system) * per_100;
  state.counters["user_ms_per_100_items"] = cpu.user * per_100;
  state.counters["sys_ms_per_100_items"] = cpu.system * per_100;
}

struct Sim {
  std::unique_ptr<testing::MarketSimProcess> process;
  nlohmann::json dataset;
  Sim() {
    process = testing::MarketSimProcess::Start({"--seed", "7"});
    if (process) dataset = testing::MarketSimControl(process->port()).Dataset();
  }
  bool Running() const { return process != nullptr && dataset.is_object(); }
  const nlohmann::json* Shop(std::string_view special) const {
    if (!Running()) return nullptr;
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

// The data-set shop marked `special`; nullptr, with the benchmark skipped, when the simulator
// did not start.
const nlohmann::json* ShopOrSkip(benchmark::State& state, std::string_view special) {
  const nlohmann::json* shop = TheSim().Shop(special);
  if (shop == nullptr) state.SkipWithError("qinghe-market-sim not available");
  return shop;
}

// Argument 0: sj.db on /tmp (the disk); 1: on /dev/shm (memory), which leaves out the kernel's
// cost of SQLite's per-commit fsyncs and shows our own code's share.
const char* StoreParent(const benchmark::State& state) {
  return state.range(0) == 0 ? "/tmp" : "/dev/shm";
}

// One walk of `shop` into a fresh store; returns its wall time in seconds and the stored count.
struct WalkResult {
  double wall_seconds = 0;
  CpuTimes cpu;  // of the walk alone, not of preparing the store and the login
  std::int64_t stored = 0;
  MarketStatus result = MarketStatus::kFailed;
};

// Gateway calls (list pages, details) in the simulator's log since it was last cleared.
struct GatewayCalls {
  int pages = 0;
  int details = 0;
  int shop_info = 0;
};
GatewayCalls CountGatewayCalls() {
  GatewayCalls calls;
  for (const auto& entry : testing::MarketSimControl(TheSim().process->port()).Log()) {
    calls.pages += entry["kind"] == "list" ? 1 : 0;
    calls.details += entry["kind"] == "details" ? 1 : 0;
    calls.shop_info += entry["kind"] == "shopinfo" ? 1 : 0;
  }
  return calls;
}
void ClearSimLog() {
  testing::MarketSimControl(TheSim().process->port()).ClearLog();
}

// A fresh sj.db in `folder` monitoring `shop`, a logged-in session and the context of a walk.
struct BenchWalker {
  SqliteStore db;
  Session session;
  NullObserver events;
  MarketContext context;

  BenchWalker(const nlohmann::json& shop, const std::filesystem::path& folder,
              std::chrono::milliseconds pacing) {
    OpenLocalStore(db, folder / "sj.db");
    db.InsertShop(shop["name"].get<std::string>(), "", "0", shop["id"].get<std::string>(), "",
                  FullTimestamp(DateTime::Now()));
    const Endpoints endpoints = Endpoints::WithMarketBase(TheSim().process->BaseUrl());
    FetchMtopToken(session, endpoints, {}, 10);
    context.endpoints = endpoints;
    context.session = &session;
    context.db = &db;
    context.observer = &events;
    context.pacing = pacing;
    context.timeout_seconds = 10;
  }
};

WalkResult WalkFresh(const nlohmann::json& shop, std::chrono::milliseconds pacing,
                     const char* parent = "/tmp") {
  std::string pattern = std::string(parent) + "/qinghe-market-bench-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return {};
  const std::filesystem::path folder = pattern;
  WalkResult r;
  {
    BenchWalker walker(shop, folder, pacing);
    SqliteStore& db = walker.db;
    const MarketContext& context = walker.context;

    const CpuTimes cpu_before = ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    r.result =
        FetchNewArrivals(context, shop["id"].get<std::string>(), shop["name"].get<std::string>());
    r.wall_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const CpuTimes cpu_after = ProcessCpuSeconds();
    r.cpu = {cpu_after.user - cpu_before.user, cpu_after.system - cpu_before.system};
    ResultSet rs = db.Db().Query("select itemId from dpjk_cp");
    rs.First();
    r.stored = rs.Count();
  }
  return r;
}

void BM_WalkFivePages(benchmark::State& state) {
  const nlohmann::json* shop = ShopOrSkip(state, "big");
  if (shop == nullptr) return;
  const char* parent = StoreParent(state);
  CpuTimes cpu;
  std::int64_t items = 0;
  for (auto _ : state) {
    const WalkResult r = WalkFresh(*shop, std::chrono::milliseconds(0), parent);
    cpu.user += r.cpu.user;
    cpu.system += r.cpu.system;
    items += r.stored;
    if (r.result != MarketStatus::kOk || r.stored != 150)
      state.SkipWithError("walk did not store 150 items");
  }
  state.counters["items"] =
      benchmark::Counter(static_cast<double>(items), benchmark::Counter::kAvgIterations);
  ReportCpuPer100Items(state, cpu, items);
}
BENCHMARK(BM_WalkFivePages)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

// The store's share of a walk: the same store routines a walk runs per item (exists test,
// insert, refresh-time read, details write) and the shop stamp, for the same 150 items, with no
// network and no JSON. BM_WalkFivePages minus this is the CPU of the marketplace client itself.
void BM_StoreShareOfWalk(benchmark::State& state) {
  const nlohmann::json* shop = ShopOrSkip(state, "big");
  if (shop == nullptr) return;
  const char* parent = StoreParent(state);
  CpuTimes cpu;
  std::int64_t items = 0;
  for (auto _ : state) {
    std::string pattern = std::string(parent) + "/qinghe-market-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) break;
    const std::filesystem::path folder = pattern;
    {
      SqliteStore db;
      OpenLocalStore(db, folder / "sj.db");
      const std::string shop_id = (*shop)["id"];
      db.InsertShop((*shop)["name"].get<std::string>(), "", "0", shop_id, "",
                    FullTimestamp(DateTime::Now()));
      const CpuTimes before = ProcessCpuSeconds();
      for (std::size_t k = 0; k < 150 && k < (*shop)["items"].size(); ++k) {
        const auto& item = (*shop)["items"][k];
        const std::string id = item["itemId"];
        const DateTime now = DateTime::Now();
        if (!db.ItemExists(id)) {
          InsertNewItem(db, id, item["itemPic"].get<std::string>(),
                        (*shop)["name"].get<std::string>(), shop_id,
                        item["title"].get<std::string>(), item["localTime"].get<std::string>(),
                        item["price"].get<std::string>(), FullTimestamp(now));
          ++items;
        }
        db.ItemRefreshTime(id, FullTimestamp(now.AddDays(-10)));
        db.StoreItemDetails(id, item["priceText"].get<std::string>(),
                            item["vagueSellCount"].get<std::string>(),
                            item["totalCount"].get<std::string>(),
                            item["favcount"].get<std::string>(), FullTimestamp(now));
      }
      db.MarkShopRefreshed(shop_id, FullTimestamp(DateTime::Now()));
      const CpuTimes after = ProcessCpuSeconds();
      cpu.user += after.user - before.user;
      cpu.system += after.system - before.system;
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  ReportCpuPer100Items(state, cpu, items);
}
BENCHMARK(BM_StoreShareOfWalk)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// The item history's share of a details refresh. The big shop is walked once (150 items with
// their first details); the simulator's clock then moves on a day, so every refresh below
// reads new values and writes a history row. Counters: the CPU of one whole refresh (request,
// answer, JSON, store) and what the history adds to the store's write: the same details write
// with and without its history row, each in its own committed transaction, on the same file.
void BM_HistoryShareOfDetailsRefresh(benchmark::State& state) {
  const nlohmann::json* shop = ShopOrSkip(state, "big");
  if (shop == nullptr) return;
  std::string pattern = std::string(StoreParent(state)) + "/qinghe-market-bench-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return state.SkipWithError("no temporary folder");
  const std::filesystem::path folder = pattern;
  BenchWalker store(*shop, folder, std::chrono::milliseconds(0));
  SqliteStore& db = store.db;
  const std::string shop_id = (*shop)["id"];
  if (FetchNewArrivals(store.context, shop_id, (*shop)["name"].get<std::string>()) !=
      MarketStatus::kOk) {
    state.SkipWithError("walk failed");
    return;
  }
  std::vector<std::string> ids;
  for (std::size_t k = 0; k < 150 && k < (*shop)["items"].size(); ++k) {
    ids.push_back((*shop)["items"][k]["itemId"]);
  }
  const testing::MarketSimControl control(TheSim().process->port());
  double refresh_cpu = 0;
  double with_history_cpu = 0;
  double without_history_cpu = 0;
  std::int64_t refreshes = 0;
  int day = 0;
  for (auto _ : state) {
    control.SetClockDays(++day);
    db.Db().Execute("update dpjk_cp set sxtime='2000-01-01 00:00:00'");
    CpuTimes before = ProcessCpuSeconds();
    for (const std::string& id : ids)
      refreshes += UpdateItemDetails(store.context, id) == MarketStatus::kOk;
    CpuTimes after = ProcessCpuSeconds();
    refresh_cpu += after.user - before.user + after.system - before.system;

    // The store's part alone, with new values each time so every write is a change.
    const std::string now = FullTimestamp(DateTime::Now().AddDays(day));
    before = ProcessCpuSeconds();
    for (const std::string& id : ids) {
      db.StoreItemDetails(id, "9.9" + std::to_string(day), "1", "2", std::to_string(day), now);
    }
    after = ProcessCpuSeconds();
    with_history_cpu += after.user - before.user + after.system - before.system;
    before = ProcessCpuSeconds();
    for (const std::string& id : ids) {
      db.Db().Execute("BEGIN IMMEDIATE");
      // StoreItemDetails's own statement, without the history row.
      db.Db().Execute(
          "UPDATE \"dpjk_cp\" SET \"priceText\"=?,\"vagueSellCount\"=?,\"totalCount\"=?,"
          "\"favcount\"=?,\"sxtime\"=? WHERE _ROWID_=(SELECT _ROWID_ FROM \"dpjk_cp\" WHERE "
          "\"itemId\"=? ORDER BY _ROWID_ LIMIT 1) RETURNING 1",
          {"8.8" + std::to_string(day), "1", "2", std::to_string(day), now, id});
      db.Db().Execute("COMMIT");
    }
    after = ProcessCpuSeconds();
    without_history_cpu += after.user - before.user + after.system - before.system;
  }
  const double n = static_cast<double>(state.iterations() * static_cast<std::int64_t>(ids.size()));
  state.counters["refreshes"] = static_cast<double>(refreshes);
  state.counters["refresh_cpu_us"] = 1e6 * refresh_cpu / n;
  state.counters["history_cpu_us"] = 1e6 * (with_history_cpu - without_history_cpu) / n;
  state.counters["history_pct"] = 100.0 * (with_history_cpu - without_history_cpu) / refresh_cpu;
  db.Close();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_HistoryShareOfDetailsRefresh)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_PacedWalkOverhead(benchmark::State& state) {
  const nlohmann::json* shop = ShopOrSkip(state, "emoji-titles");
  if (shop == nullptr) return;
  for (auto _ : state) {
    // Network time: an unpaced walk with sj.db in memory spends its wall time on our CPU and on
    // waiting for the simulator; the waiting part is the network time.
    const WalkResult unpaced = WalkFresh(*shop, std::chrono::milliseconds(0), "/dev/shm");
    const double network = unpaced.wall_seconds - unpaced.cpu.user - unpaced.cpu.system;
    // The real thing: real pacing, sj.db on disk.
    ClearSimLog();
    const WalkResult paced = WalkFresh(*shop, std::chrono::milliseconds(1000), "/tmp");
    // A new item waits before its insert and before its details, every list page after the
    // first waits, and the shop stamp waits once. Each wait is drawn within ±20 % of the pace,
    // so their sum is the pace times their number on average.
    const double waits =
        2.0 * static_cast<double>(paced.stored) + (CountGatewayCalls().pages - 1) + 1.0;
    // Everything of ours beyond the waits: CPU, and the store's commits reaching the disk.
    const double overhead = paced.wall_seconds - network - waits;
    state.counters["waits"] = waits;
    state.counters["network_s"] = network;
    state.counters["paced_wall_s"] = paced.wall_seconds;
    state.counters["overhead_pct"] = 100.0 * overhead / waits;
  }
}
BENCHMARK(BM_PacedWalkOverhead)->Unit(benchmark::kSecond)->Iterations(1);

void BM_RequestsPerShop(benchmark::State& state) {
  const nlohmann::json* shop = ShopOrSkip(state, "big");
  if (shop == nullptr) return;
  const auto scenario = state.range(0);
  const bool light = state.range(1) == 1;
  const std::string shop_id = (*shop)["id"];
  for (auto _ : state) {
    std::string pattern = "/dev/shm/qinghe-market-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) break;
    const std::filesystem::path folder = pattern;
    {
      BenchWalker walker(*shop, folder, std::chrono::milliseconds(0));
      SqliteStore& db = walker.db;
      MarketContext& context = walker.context;
      const auto walk = [&] {
        return FetchNewArrivals(context, shop_id, (*shop)["name"].get<std::string>());
      };
      if (scenario != 2) {
        walk();  // the last run: everything stored, details fresh
        if (scenario == 1) {
          ResultSet forget = db.Db().Query(
              "DELETE FROM dpjk_cp WHERE itemId IN (SELECT itemId FROM dpjk_cp ORDER BY time "
              "DESC LIMIT 3)");
          forget.Next();
        }
        if (scenario == 3) {
          // The next day, the shop's items stored a month ago.
          const DateTime now = DateTime::Now();
          const std::string stored = FullTimestamp(now.AddDays(-30));
          const std::string refreshed = FullTimestamp(now.AddDays(-1.01));
          ResultSet age =
              db.Db().Query("UPDATE dpjk_cp SET tjtime=?, sxtime=?", {stored, refreshed});
          age.Next();
        }
      }
      context.light_walk = light;
      ClearSimLog();
      if (walk() != MarketStatus::kOk) state.SkipWithError("walk failed");
      const GatewayCalls calls = CountGatewayCalls();
      state.counters["list_pages"] = calls.pages;
      state.counters["details_calls"] = calls.details;
      state.counters["requests_per_shop"] = calls.pages + calls.details;
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
}
BENCHMARK(BM_RequestsPerShop)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->ArgNames({"case", "light"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_RequestsPerShopCurrent(benchmark::State& state) {
  const nlohmann::json* shop = ShopOrSkip(state, "big");
  if (shop == nullptr) return;
  const auto scenario = state.range(0);
  const bool light = state.range(1) == 1;
  const std::string shop_id = (*shop)["id"];
  for (auto _ : state) {
    std::string pattern = "/dev/shm/qinghe-market-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) break;
    const std::filesystem::path folder = pattern;
    {
      BenchWalker walker(*shop, folder, std::chrono::milliseconds(0));
      MarketContext& context = walker.context;
      context.routes = std::make_shared<RouteBook>(RouteMode::kCurrent);
      const auto walk = [&] {
        return FetchNewArrivals(context, shop_id, (*shop)["name"].get<std::string>());
      };
      if (scenario != 2) {
        walk();  // the last run: its baseline stored, details fresh
        if (scenario == 1) {
          testing::MarketSimControl(TheSim().process->port()).Release(shop_id, 3);
        }
      }
      context.light_walk = light;
      ClearSimLog();
      if (walk() != MarketStatus::kOk) state.SkipWithError("walk failed");
      const GatewayCalls calls = CountGatewayCalls();
      state.counters["list_pages"] = calls.pages;
      state.counters["details_calls"] = calls.details;
      state.counters["shop_info_calls"] = calls.shop_info;
      state.counters["requests_per_shop"] = calls.pages + calls.details + calls.shop_info;
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
}
// Registered last: the releases change the shop's list for whatever runs after.
BENCHMARK(BM_RequestsPerShopCurrent)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->ArgNames({"case", "light"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
