// Store speed on a full-size sj.db: 1,000 shops and 1,000,000 items.
//
//   QINGHE_BENCH_DIR      folder for the generated file (default: the system temp folder);
//                         the file system decides what a durable commit costs
//   QINGHE_STORE_BENCH_DB reuse (or generate once and keep) this sj.db instead of a fresh one
//
// Per-call medians are reported as counters (µs); peak memory as max RSS at the end.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_store_file.h"
#include "store/empty_store.h"
#include "store/item_store.h"
#include "store/shop_counts.h"
#include "store/sqlite_store.h"

namespace {

namespace fs = std::filesystem;
using qinghe::SqliteStore;
using qinghe::bench::ItemIdOf;
using qinghe::bench::kNow;
using qinghe::bench::kToday;
using qinghe::bench::ShopIdOf;
using Clock = std::chrono::steady_clock;

constexpr qinghe::bench::StoreFileSpec kSpec{1000, 1000};

double MicrosSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// CPU time of this thread, in µs: on a machine shared with other work the wall-clock median
// also measures the wait for a core and for the disk's flush.
double ThreadCpuMicros() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// Times one call both ways.
struct Sample {
  Clock::time_point wall = Clock::now();
  double cpu = ThreadCpuMicros();
  void Stop(std::vector<double>& walls, std::vector<double>& cpus) const {
    cpus.push_back(ThreadCpuMicros() - cpu);
    walls.push_back(MicrosSince(wall));
  }
};

double Median(std::vector<double> samples) {
  if (samples.empty()) return 0;
  std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
  return samples[samples.size() / 2];
}

double MaxRssMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB on Linux
}

void CountAllModesAllShops(benchmark::State& state, qinghe::Store& db) {
  long long sum = 0;
  for (auto _ : state) {
    for (int shop = 0; shop < kSpec.shops; ++shop) {
      const std::string id = ShopIdOf(shop);
      for (const auto window :
           {qinghe::CountWindow::kAll, qinghe::CountWindow::kToday, qinghe::CountWindow::kYesterday,
            qinghe::CountWindow::kLastSevenDays}) {
        sum += qinghe::CountShopItems(db, window, id, kToday);
      }
    }
  }
  benchmark::DoNotOptimize(sum);
  state.counters["counts"] = static_cast<double>(4 * kSpec.shops);
  state.counters["max_rss_MiB"] = MaxRssMiB();
}

void ExistsThenInsertNewItem(benchmark::State& state, qinghe::Store& db) {
  std::vector<double> exists, existsCpu;
  std::vector<double> inserts, insertsCpu;
  // Ids no run has stored yet, also when the file is kept between runs.
  std::random_device random;
  long long next = static_cast<long long>(kSpec.shops) * kSpec.itemsPerShop +
                   static_cast<long long>(random() % 3000000000u);
  for (auto _ : state) {
    const std::string id = ItemIdOf(next++);
    Sample first;
    const bool known = db.ItemExists(id);
    first.Stop(exists, existsCpu);
    Sample second;
    const bool stored =
        qinghe::InsertNewItem(db, id, "//img.alicdn.com/bao/uploaded/i4/new.jpg", "青禾测试店铺7",
                              ShopIdOf(7), "新品 标题", "2024-03-10 13:20:00", "59.00", kNow);
    second.Stop(inserts, insertsCpu);
    if (known || !stored) state.SkipWithError("new item not stored");
  }
  state.counters["exists_median_us"] = Median(exists);
  state.counters["insert_median_us"] = Median(inserts);
  state.counters["exists_cpu_median_us"] = Median(existsCpu);
  state.counters["insert_cpu_median_us"] = Median(insertsCpu);
  state.counters["max_rss_MiB"] = MaxRssMiB();
}

void StoreDetailsOfExistingItem(benchmark::State& state, qinghe::Store& db) {
  std::vector<double> samples, samplesCpu;
  const long long total = static_cast<long long>(kSpec.shops) * kSpec.itemsPerShop;
  // Other items, and other counts, on every run: rewriting a row with the bytes it already
  // holds costs SQLite no write at all and would flatter the figure.
  std::random_device random;
  long long pick = 1 + static_cast<long long>(random() % 2147483646u);
  for (auto _ : state) {
    pick = (pick * 48271) % 2147483647;
    const std::string id = ItemIdOf(pick % total);
    const std::string sold = std::to_string(pick % 100000) + "+";
    Sample sample;
    const bool stored = db.StoreItemDetails(id, "39.90", sold, "15", "400", kNow);
    sample.Stop(samples, samplesCpu);
    if (!stored) state.SkipWithError("details not stored");
  }
  state.counters["store_median_us"] = Median(samples);
  state.counters["store_cpu_median_us"] = Median(samplesCpu);
  state.counters["max_rss_MiB"] = MaxRssMiB();
}

fs::path ScratchFolder() {
  const char* base = std::getenv("QINGHE_BENCH_DIR");  // NOLINT(concurrency-mt-unsafe)
  fs::path folder = base != nullptr && *base != '\0' ? fs::path(base) : fs::temp_directory_path();
  std::string pattern = (folder / "qinghe-store-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  fs::path scratch;
  fs::path file;
  // NOLINTNEXTLINE(concurrency-mt-unsafe): single-threaded start-up
  if (const char* keep = std::getenv("QINGHE_STORE_BENCH_DB"); keep != nullptr && *keep != '\0') {
    file = keep;
  } else {
    scratch = ScratchFolder();
    if (scratch.empty()) return 1;
    file = scratch / "sj.db";
  }
  if (!fs::exists(file)) {
    const auto start = Clock::now();
    if (!qinghe::bench::GenerateStoreFile(file, kSpec)) {
      std::fprintf(stderr, "could not generate %s\n", file.c_str());
      return 1;
    }
    std::printf("generated %s: %d shops, %d items, %.1f MiB, %.1f s\n", file.c_str(), kSpec.shops,
                kSpec.shops * kSpec.itemsPerShop,
                static_cast<double>(fs::file_size(file)) / (1024 * 1024), MicrosSince(start) / 1e6);
  }

  {
    SqliteStore db;
    if (!qinghe::OpenLocalStore(db, file)) {
      std::fprintf(stderr, "could not open %s\n", file.c_str());
      return 1;
    }
    benchmark::RegisterBenchmark("CountShopItems/4_modes_x_1000_shops",
                                 [&db](benchmark::State& s) { CountAllModesAllShops(s, db); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark("ItemExists+InsertNewItem/new_item",
                                 [&db](benchmark::State& s) { ExistsThenInsertNewItem(s, db); })
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(300);
    benchmark::RegisterBenchmark("StoreItemDetails/existing_item",
                                 [&db](benchmark::State& s) { StoreDetailsOfExistingItem(s, db); })
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(300);
    benchmark::RunSpecifiedBenchmarks();
  }
  benchmark::Shutdown();
  std::printf("peak memory (max RSS): %.1f MiB\n", MaxRssMiB());

  if (!scratch.empty()) {
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
  }
  return 0;
}
