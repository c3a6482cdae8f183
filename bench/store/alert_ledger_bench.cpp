// The alert ledger's cost on sj.db.
//
//   BM_DetailsRefreshWrite  the store's part of one details refresh: the details and their
//                           history row in one durable commit (the network call is left out)
//   BM_LedgerPerItem/N      claiming a batch of N stored items for a channel and marking it
//                           sent; counter per_item_s: the ledger's cost per stored item
//   BM_Claim10000           claiming 10,000 stored items for a channel at once
//
//   QINGHE_BENCH_DIR        folder for the generated files (default: the system temp folder)
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/date_time.h"
#include "store/alert_ledger.h"
#include "store/empty_store.h"
#include "store/item_store.h"
#include "store/sqlite_store.h"

namespace {

namespace fs = std::filesystem;
using namespace qinghe;

constexpr const char* kNow = "2026-12-13 09:00:00";

fs::path BenchFolder() {
  const char* dir = std::getenv("QINGHE_BENCH_DIR");
  std::string pattern =
      ((dir != nullptr && *dir != '\0') ? fs::path(dir) : fs::temp_directory_path()) /
      "qinghe-ledger-bench-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

// A fresh sj.db with one alert channel started at its (empty) end.
struct LedgerFile {
  fs::path folder = BenchFolder();
  SqliteStore db;
  long long next_item = 700000000000LL;
  bool ok = false;

  LedgerFile() {
    ok = !folder.empty() && OpenLocalStore(db, folder / "sj.db") &&
         db.StartAlertChannels({"群"}, nullptr);
  }
  ~LedgerFile() {
    db.Close();
    std::error_code ignored;
    if (!folder.empty()) fs::remove_all(folder, ignored);
  }
  LedgerFile(const LedgerFile&) = delete;
  LedgerFile& operator=(const LedgerFile&) = delete;

  // Stores `count` new items in one transaction (their cost is not the ledger's).
  void StoreItems(int count) {
    db.Db().Execute("BEGIN");
    for (int i = 0; i < count; ++i) {
      const std::string id = std::to_string(next_item++);
      InsertNewItem(db, id, "//p/" + id + ".jpg", "青禾小店", "1001", "新款连衣裙 " + id, kNow,
                    "99.00", kNow);
    }
    db.Db().Execute("COMMIT");
  }

  AlertClaim Claim(const std::string& token, int lease = 60) {
    AlertClaimRequest request;
    request.channel = "群";
    request.claim = token;
    request.lease_seconds = lease;
    return db.ClaimAlertBatch(request);
  }
};

void BM_DetailsRefreshWrite(benchmark::State& state) {
  LedgerFile file;
  if (!file.ok) {
    state.SkipWithError("no store");
    return;
  }
  file.StoreItems(1000);
  long long item = 700000000000LL;
  int tick = 0;
  for (auto _ : state) {
    const std::string id = std::to_string(item + (tick % 1000));
    // A changed count each time, so every refresh writes its history row too.
    const bool stored = file.db.StoreItemDetails(id, "88.00", std::to_string(100 + tick), "12",
                                                 std::to_string(500 + tick), kNow);
    benchmark::DoNotOptimize(stored);
    ++tick;
  }
}
BENCHMARK(BM_DetailsRefreshWrite)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_LedgerPerItem(benchmark::State& state) {
  LedgerFile file;
  if (!file.ok) {
    state.SkipWithError("no store");
    return;
  }
  const int batch = static_cast<int>(state.range(0));
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    file.StoreItems(batch);
    state.ResumeTiming();
    const std::string token = "t" + std::to_string(round++);
    const AlertClaim claim = file.Claim(token);
    if (claim.items.size() != static_cast<std::size_t>(batch) ||
        !FinishAlertBatch(file.db, "群", token, nullptr)) {
      state.SkipWithError("claim failed");
      return;
    }
  }
  state.counters["per_item_s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * batch,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::OneK::kIs1000);
}
BENCHMARK(BM_LedgerPerItem)
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

void BM_Claim10000(benchmark::State& state) {
  LedgerFile file;
  if (!file.ok) {
    state.SkipWithError("no store");
    return;
  }
  file.StoreItems(10000);
  int round = 0;
  for (auto _ : state) {
    // A lease of 0: the next round takes the same batch over, as after a killed sender.
    const AlertClaim claim = file.Claim("t" + std::to_string(round++), 0);
    if (claim.items.size() != 10000) {
      state.SkipWithError("claim failed");
      return;
    }
    benchmark::DoNotOptimize(claim.items.data());
  }
}
BENCHMARK(BM_Claim10000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
