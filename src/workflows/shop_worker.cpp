#include "workflows/shop_worker.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "base/date_time.h"
#include "market/new_arrivals.h"
#include "store/local_db.h"
#include "store/shop_lease.h"
#include "workflows/shop_worker_texts.h"
#include "workflows/workflow_texts.h"

namespace qinghe {

namespace {

using End = ShopWorkerResult::End;

ShopWorkerResult Ended(End end, const ShopWorkerResult& so_far) {
  ShopWorkerResult result = so_far;
  result.end = end;
  return result;
}

}  // namespace

std::string WorkerOwnerName() {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  return std::string(host) + ":" + std::to_string(getpid());
}

ShopWorkerResult RunShopWorker(const MarketContext& market, const ShopWorkerOptions& options,
                               const std::function<void(const ShopRecord&)>& on_walked) {
  LocalDb& db = *market.db;
  ShopWorkerResult result;
  // Every way out of the loop gives the leases back; only a killed process leaves them to
  // run out.
  const auto finish = [&](End end) {
    ReleaseShopLeases(db, options.owner);
    WriteMarketLog(market, kWorkerReleasedLog);
    return Ended(end, result);
  };

  // sj.db has no leases to claim: a worker there would fail every round for ever.
  if (!db.Engine()) {
    WriteMarketLog(market, kWorkerStoreFailedLog);
    return finish(End::kStoreFailed);
  }
  int store_failures = 0;  // in a row; a server that stays unusable ends the worker
  while (!market.stop.stop_requested()) {
    const DateTime now = DateTime::Now();
    const auto claimed = ClaimDueShops(db, options.owner, FullTimestamp(now.AddDays(-1)),
                                       options.batch, options.lease_seconds);
    if (!claimed) {
      WriteMarketLog(market, kWorkerStoreFailedLog);
      if (options.once || ++store_failures >= kMaxStoreFailures) {
        return finish(End::kStoreFailed);
      }
      StoppableWait(market, options.idle_wait);
      continue;
    }
    store_failures = 0;
    if (claimed->empty()) {
      WriteMarketLog(market, kWorkerNothingDueLog);
      if (options.once) return finish(End::kNothingDue);
      StoppableWait(market, options.idle_wait);
      continue;
    }
    WriteMarketLog(market, std::string(kWorkerClaimedLog) + std::to_string(claimed->size()));

    for (const ShopRecord& shop : *claimed) {
      if (market.stop.stop_requested()) break;
      // Also confirms the shop is still this worker's: a lease that ran out may have been
      // taken over while the shops before it were walked.
      if (!RenewShopLease(db, options.owner, shop.id, options.lease_seconds)) {
        WriteMarketLog(market, std::string(kWorkerLeaseLostLog) + shop.id);
        continue;
      }
      WriteMarketLog(market, std::string(kStartShopFetchLog) + shop.name + "数据");
      const MarketStatus walked = FetchNewArrivals(market, shop.id, shop.name);
      if (walked == MarketStatus::kOk) {
        ++result.walked;
        if (on_walked) on_walked(shop);
        ReleaseShopLeases(db, options.owner, shop.id);
      } else if (walked == MarketStatus::kStopped || market.stop.stop_requested()) {
        break;
      } else if (StopsMarketWork(walked)) {
        result.refusal = walked;
        ReleaseShopLeases(db, options.owner);
        WriteMarketLog(market, kWorkerPausedLog);
        if (options.once) return finish(End::kRefused);
        StoppableWait(market, options.pause);
        break;
      } else {
        WriteMarketLog(market, std::string(kWorkerShopFailedLog) + shop.id);
      }
    }
    if (options.after_batch && result.walked > 0) options.after_batch();
  }
  return finish(End::kStopped);
}

}  // namespace qinghe
