// The shared store on one PostgreSQL server of its own (loopback):
//  1. the shop list's store work (every shop, its four counts) over a generated store of 1,000
//     shops, on sj.db and on PostgreSQL after `store copy`;
//  2. shop claims per second with 8 workers, each on its own connection: claims alone (batch 1,
//     until no shop is due) and whole cycles (claim, stamp, release).
//
//   QINGHE_PG_BENCH_ITEMS_PER_SHOP  items per shop (default 1000: 1,000,000 items). Generating
//                                    and copying the full size takes minutes on a small machine;
//                                    a smaller size gives the same figures per shop list row.
//   QINGHE_BENCH_DIR                 folder for the generated sj.db (default: the temp folder)
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "bench_store_file.h"
#include "pgstore/pg_connection.h"
#include "pgstore/pg_schema.h"
#include "pgstore/postgres_store.h"
#include "pgstore/store_copy.h"
#include "pgstore/store_location.h"
#include "store/chosen_store.h"
#include "store/empty_store.h"
#include "store/shop_counts.h"
#include "store/sqlite_store.h"
#include "support/pg_server.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using qinghe::ChosenStore;
using qinghe::SqliteStore;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The store work of one shop list refresh: the shops, then the four counts of each.
double ShopListSeconds(qinghe::Store& db) {
  const auto start = Clock::now();
  const auto shops = db.ListShops();
  long long sum = 0;
  for (const auto& shop : shops.value_or(std::vector<qinghe::ShopRecord>{})) {
    const auto counts = qinghe::CountShopItemWindows(db, shop.id, qinghe::bench::kToday);
    sum += counts.all + counts.today + counts.yesterday + counts.last_seven_days;
  }
  if (sum < 0) std::printf("impossible\n");
  return SecondsSince(start);
}

double BestOf(int runs, qinghe::Store& db) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) best = std::min(best, ShopListSeconds(db));
  return best;
}

// 8 workers claim (and with `cycle` also stamp and release) until no shop is due; the rate of
// claimed shops per second.
double ClaimsPerSecond(const std::string& url, bool cycle, long long* claimed_total) {
  constexpr int kWorkers = 8;
  {
    auto connection = qinghe::PgConnection::Connect(url);
    connection->Run(R"(UPDATE dpjk_dp SET "sxtime" = NULL)");
    connection->Run("DELETE FROM qinghe_shop_lease");
  }
  std::vector<std::unique_ptr<ChosenStore>> stores;
  for (int w = 0; w < kWorkers; ++w) {
    stores.push_back(std::make_unique<ChosenStore>());
    if (!qinghe::OpenChosenStore(*stores.back(), url, {})) return 0;
  }
  std::atomic<long long> claimed{0};
  const auto start = Clock::now();
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      qinghe::Store& db = *stores[static_cast<std::size_t>(w)];
      const std::string owner = "bench-" + std::to_string(w);
      qinghe::ShopClaim claim;
      claim.owner = owner;
      claim.due_before = qinghe::bench::kNow;
      claim.limit = 1;
      claim.lease_seconds = 600;
      for (;;) {
        const auto shops = db.ClaimDueShops(claim);
        if (!shops || shops->empty()) break;
        claimed += static_cast<long long>(shops->size());
        if (cycle) {
          for (const auto& shop : *shops) {
            // Stamped: walked just now by the server's clock, the shop is no longer due.
            db.MarkShopRefreshed(shop.id, "2024-03-11 00:00:00");
            db.ReleaseShopLeases(owner, shop.id);
          }
        }
      }
    });
  }
  for (auto& worker : workers) worker.join();
  const double seconds = SecondsSince(start);
  *claimed_total = claimed.load();
  return static_cast<double>(claimed.load()) / seconds;
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const char* per_shop_text = std::getenv("QINGHE_PG_BENCH_ITEMS_PER_SHOP");
  qinghe::bench::StoreFileSpec spec{1000, per_shop_text ? std::atoi(per_shop_text) : 1000};
  const char* bench_dir = std::getenv("QINGHE_BENCH_DIR");
  const fs::path scratch = fs::path(bench_dir ? bench_dir : fs::temp_directory_path().c_str()) /
                           ("qinghe-pg-bench-" + std::to_string(getpid()));
  fs::create_directories(scratch);
  const fs::path file = scratch / "sj.db";

  std::string error;
  auto server = qinghe::testing::PgServer::Start(&error);
  if (!server) {
    std::fprintf(stderr, "no PostgreSQL server: %s\n", error.c_str());
    return 1;
  }
  const std::string url = server->CreateDatabase();

  auto start = Clock::now();
  if (!qinghe::bench::GenerateStoreFile(file, spec)) return 1;
  const long long items = static_cast<long long>(spec.shops) * spec.itemsPerShop;
  std::printf("generated sj.db: %d shops, %lld items, %.1f s\n", spec.shops, items,
              SecondsSince(start));

  SqliteStore sqlite;
  if (!qinghe::OpenLocalStore(sqlite, file)) return 1;
  {
    auto target = qinghe::PgConnection::Connect(url);
    if (!target || !qinghe::MigratePgSchema(*target, &error)) return 1;
    start = Clock::now();
    const auto report = qinghe::CopyStoreToServer(sqlite.Db(), *target, std::stop_token());
    const double seconds = SecondsSince(start);
    std::printf("store copy: %s, %.1f s, %.0f items/s (with the checksums of both sides)\n",
                report.complete ? "complete" : report.error.c_str(), seconds,
                static_cast<double>(items) / seconds);
    target->Run("ANALYZE");
  }
  ChosenStore pg;
  if (!qinghe::OpenChosenStore(pg, url, {}, &error)) return 1;

  const double sqlite_list = BestOf(3, sqlite);
  const double pg_list = BestOf(3, pg);
  std::printf("shop list (1,000 shops x 4 counts, %lld items), best of 3:\n", items);
  std::printf("  sj.db       %8.1f ms\n", sqlite_list * 1000);
  std::printf("  PostgreSQL  %8.1f ms\n", pg_list * 1000);

  long long claimed = 0;
  const double claims = ClaimsPerSecond(url, false, &claimed);
  std::printf("claims, 8 workers, batch 1: %.0f shops/s (%lld claimed)\n", claims, claimed);
  const double cycles = ClaimsPerSecond(url, true, &claimed);
  std::printf("claim + stamp + release, 8 workers: %.0f shops/s (%lld walked)\n", cycles, claimed);

  sqlite.Close();
  pg.Close();
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return 0;
}
