// The item history at size.
//
//   BM_TrendColumns     the plain load of 10,000 analysis rows, and the three trend columns of
//                       those rows with 30 readings each (counter trend_ms: the time on top)
//   BM_HotNewItems      the ranking of new items over 1,000,000 history rows
//   BM_FileGrowth       bytes sj.db grows by per 100,000 readings (10,000 items, 10 each)
//
//   QINGHE_BENCH_DIR    folder for the generated files (default: the system temp folder)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/date_time.h"
#include "store/analysis_store.h"
#include "store/empty_store.h"
#include "store/item_history_store.h"
#include "store/item_store.h"
#include "store/item_trends_store.h"
#include "store/sqlite_store.h"

namespace {

namespace fs = std::filesystem;
using namespace qinghe;
using Clock = std::chrono::steady_clock;

constexpr const char* kStart = "2024-01-01 09:00:00";

fs::path BenchFolder() {
  const char* dir = std::getenv("QINGHE_BENCH_DIR");
  std::string pattern =
      ((dir != nullptr && *dir != '\0') ? fs::path(dir) : fs::temp_directory_path()) /
      "qinghe-history-bench-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

std::string ItemId(int item) {
  return std::to_string(600000000000LL + item);
}

// A store of `items` items in 50 shops, each with `readings` daily readings whose counts grow
// by an amount of the item's own: the history as months of daily refreshes leave it.
struct HistoryFile {
  fs::path folder = BenchFolder();
  SqliteStore db;
  bool ok = false;

  HistoryFile(int items, int readings) {
    if (folder.empty() || !OpenLocalStore(db, folder / "sj.db")) return;
    const DateTime start = *DateTime::Parse(kStart);
    db.Db().Execute("BEGIN");
    for (int i = 0; i < items; ++i) {
      const std::string id = ItemId(i);
      InsertNewItem(db, id, "//p/" + id + ".jpg", "店" + std::to_string(i % 50),
                    std::to_string(1000 + i % 50), "标题" + id, kStart, "99.00", kStart);
      for (int r = 0; r < readings; ++r) {
        const std::int64_t grow = 1 + i % 97;
        db.AppendItemReading(ReadingOfDetails(
            id, "88.00", std::to_string(100 + grow * r * 3), std::to_string(10 + grow * r / 5),
            std::to_string(500 + grow * r), FullTimestamp(start.AddDays(r))));
      }
      if (i % 2000 == 1999) {
        db.Db().Execute("COMMIT");
        db.Db().Execute("BEGIN");
      }
    }
    ok = db.Db().Execute("COMMIT");
  }
  ~HistoryFile() {
    db.Close();
    std::error_code ignored;
    if (!folder.empty()) fs::remove_all(folder, ignored);
  }
  HistoryFile(const HistoryFile&) = delete;
  HistoryFile& operator=(const HistoryFile&) = delete;
};

double MillisSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_TrendColumns(benchmark::State& state) {
  HistoryFile file(10000, 30);
  if (!file.ok) return state.SkipWithError("could not write the history file");
  double load_ms = 0;
  double trend_ms = 0;
  std::size_t with_trend = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    std::vector<std::string> ids;
    ForEachAnalysisRow(file.db, "2000-01-01", "2100-01-01", "0", [&](const ItemRecord& item) {
      ids.push_back(item.item_id);
      return true;
    });
    load_ms += MillisSince(start);
    start = Clock::now();
    with_trend = file.db.ItemTrends(ids).size();
    trend_ms += MillisSince(start);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["rows_with_trend"] = static_cast<double>(with_trend);
  state.counters["load_ms"] = load_ms / n;
  state.counters["trend_ms"] = trend_ms / n;
}
BENCHMARK(BM_TrendColumns)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_HotNewItems(benchmark::State& state) {
  HistoryFile file(33334, 30);  // 1,000,020 readings
  if (!file.ok) return state.SkipWithError("could not write the history file");
  HotItemQuery query;
  query.first_seen_from = "2023-12-01 00:00:00";
  query.first_seen_to = "2024-03-01 00:00:00";
  std::size_t ranked = 0;
  for (auto _ : state) {
    ranked = file.db.HotNewItems(query).size();
    benchmark::DoNotOptimize(ranked);
  }
  state.counters["ranked"] = static_cast<double>(ranked);
}
BENCHMARK(BM_HotNewItems)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FileGrowth(benchmark::State& state) {
  for (auto _ : state) {
    HistoryFile empty(10000, 0);
    if (!empty.ok) return state.SkipWithError("could not write the store file");
    const auto before = fs::file_size(empty.folder / "sj.db");
    HistoryFile full(10000, 10);
    if (!full.ok) return state.SkipWithError("could not write the history file");
    const auto after = fs::file_size(full.folder / "sj.db");
    state.counters["bytes_per_100k_readings"] = static_cast<double>(after - before);
    state.counters["MiB_per_100k_readings"] = static_cast<double>(after - before) / 1048576.0;
  }
}
BENCHMARK(BM_FileGrowth)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
