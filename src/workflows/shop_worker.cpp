#include "workflows/shop_worker.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "base/date_time.h"
#include "market/new_arrivals.h"
#include "store/store.h"
#include "workflows/shop_worker_texts.h"
#include "workflows/workflow_texts.h"

namespace qinghe {

namespace {

using End = ShopWorkerResult::End;

// The longest single wait of the loop, so a clock that jumps (a machine waking from sleep) is
// noticed within a minute.
constexpr std::chrono::milliseconds kLongestWait{60'000};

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
  Store& db = *market.db;
  ShopWorkerResult result;
  // Gives every lease back and says so only when the store confirmed it; leases it could not
  // give back (the server is gone) run out by themselves.
  const auto release_all = [&] {
    const bool released = db.ReleaseShopLeases(options.owner);
    if (!released) WriteMarketLog(market, kWorkerReleaseFailedLog);
    return released;
  };
  // Every way out of the loop gives the leases back; only a killed process leaves them to
  // run out.
  const auto finish = [&](End end) {
    if (release_all()) WriteMarketLog(market, kWorkerReleasedLog);
    return Ended(end, result);
  };
  // A lease is renewed this often while its shop is walked, so a long walk (many items, a
  // back-off after a rate limit) never outlives it.
  const auto renew_every = std::chrono::milliseconds(options.lease_seconds) * 1000 / 3;

  // sj.db has no leases to claim: a worker there would fail every round for ever.
  if (!db.SharesShops()) {
    WriteMarketLog(market, kWorkerStoreFailedLog);
    return finish(End::kStoreFailed);
  }
  int store_failures = 0;  // in a row; a server that stays unusable ends the worker
  TurnClock turns({options.idle_wait, options.active_hours});
  // The first look for due shops is at once.
  turns.Start(std::chrono::system_clock::now() - options.idle_wait);
  const std::chrono::milliseconds poll = std::min(options.idle_wait, kLongestWait);
  while (!market.stop.stop_requested()) {
    const TurnClock::Decision turn = turns.Decide(std::chrono::system_clock::now());
    if (turn.action == TurnClock::Action::kOutsideHours) {
      if (turn.announce_outside) {
        WriteMarketLog(
            market, std::string(kOutsideActiveHoursLog) + ActiveHoursText(*options.active_hours));
      }
      if (options.once) return finish(End::kNothingDue);
    }
    if (turn.action != TurnClock::Action::kRun) {
      StoppableWait(market, poll);
      continue;
    }
    ShopClaim claim;
    claim.owner = options.owner;
    claim.due_seconds = kShopDueSeconds;
    claim.due_before = FullTimestamp(market.clock->Now().AddDays(-1));
    claim.limit = options.batch;
    claim.lease_seconds = options.lease_seconds;
    const auto claimed = db.ClaimDueShops(claim);
    if (!claimed) {
      WriteMarketLog(market, kWorkerStoreFailedLog);
      if (options.once || ++store_failures >= kMaxStoreFailures) {
        return finish(End::kStoreFailed);
      }
      continue;  // the next turn comes `idle_wait` later
    }
    store_failures = 0;
    if (claimed->empty()) {
      WriteMarketLog(market, kWorkerNothingDueLog);
      if (options.once) return finish(End::kNothingDue);
      continue;
    }
    // Shops were due: the next batch is claimed as soon as this one is walked.
    turns.Start(std::chrono::system_clock::now() - options.idle_wait);
    WriteMarketLog(market, std::string(kWorkerClaimedLog) + std::to_string(claimed->size()));

    for (const ShopRecord& shop : *claimed) {
      if (market.stop.stop_requested()) break;
      // Also confirms the shop is still this worker's: a lease that ran out may have been
      // taken over while the shops before it were walked.
      if (!db.RenewShopLease(options.owner, shop.id, options.lease_seconds)) {
        WriteMarketLog(market, std::string(kWorkerLeaseLostLog) + shop.id);
        continue;
      }
      MarketContext walk = market;
      auto renewed = std::chrono::steady_clock::now();
      walk.keep_alive = [&] {
        const auto now = std::chrono::steady_clock::now();
        if (now - renewed < renew_every) return;
        // A renewal the store could not confirm is tried again at the next wait.
        if (db.RenewShopLease(options.owner, shop.id, options.lease_seconds)) renewed = now;
      };
      WriteMarketLog(market, std::string(kStartShopFetchLog) + shop.name + "数据");
      const MarketStatus walked = FetchNewArrivals(walk, shop.id, shop.name);
      if (walked == MarketStatus::kOk) {
        ++result.walked;
        if (on_walked) on_walked(shop);
        db.ReleaseShopLeases(options.owner, shop.id);
      } else if (walked == MarketStatus::kStopped || market.stop.stop_requested()) {
        break;
      } else if (StopsMarketWork(walked)) {
        result.refusal = walked;
        WriteMarketLog(market, release_all() ? kWorkerPausedLog : kWorkerPausedKeepingLeasesLog);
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
