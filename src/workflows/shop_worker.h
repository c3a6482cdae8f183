#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "market/market_context.h"
#include "market/market_status.h"
#include "store/store_types.h"
#include "workflows/check_schedule.h"

namespace qinghe {

// One update worker among several sharing a store on a database server.
struct ShopWorkerOptions {
  std::string owner;        // this worker's name on its leases (host and process id)
  int batch = 5;            // shops claimed at a time
  int lease_seconds = 900;  // renewed every third of it while a shop is walked
  std::chrono::milliseconds idle_wait{60'000};   // the wait when no shop is due
  std::chrono::milliseconds pause{30 * 60'000};  // the pause after a login or check refusal
  bool once = false;  // end when no shop is due (or at a refusal) instead of waiting
  // Hours of the day in which shops are claimed; outside them the worker waits (with `once`
  // it ends as when nothing is due). None: around the clock.
  std::optional<ActiveHours> active_hours;
  // Called after the shops of each claimed batch were walked (the alerts of what they stored).
  std::function<void()> after_batch;
};

// A shop is due again this long after its last complete walk, by the store server's clock.
inline constexpr int kShopDueSeconds = 24 * 60 * 60;

// The bounds of a lease: at least a second, and at most the due period (a longer lease would
// hold a shop past the time it is due again).
inline constexpr int kMinLeaseSeconds = 1;
inline constexpr int kMaxLeaseSeconds = kShopDueSeconds;
// The most shops one claim takes.
inline constexpr int kMaxShopBatch = 1000;
// Claims that failed in a row (the server gone, its schema refused) before a worker gives up.
inline constexpr int kMaxStoreFailures = 5;

struct ShopWorkerResult {
  enum class End { kStopped, kNothingDue, kRefused, kStoreFailed };
  End end = End::kStopped;
  MarketStatus refusal = MarketStatus::kOk;  // kRefused: what the gateway said
  int walked = 0;                            // shops walked and stamped
};

// Loops until stopped: claims up to `batch` due shops (auto-update on, last walk a day ago or
// more, by the server's clock) with a lease, walks each with FetchNewArrivals (the same walk as
// the update button, which stamps the shop) under this worker's own session, pacing and
// back-off, renewing the shop's lease at the walk's waits, and gives each lease back after the
// walk. A shop whose walk failed keeps its lease until it runs out, so it
// is tried again later (by any worker) rather than at once. A refusal that ends all work of the
// account (login, security check, traffic limit, unknown key) gives every lease back and pauses
// for `pause` before claiming again; with `once` it ends the loop instead. A stop gives every
// lease back; "已交还全部店铺租约" is logged only when the store confirmed that. When nothing is
// due it looks again `idle_wait` later on the wall clock, so after the machine slept it looks once
// on waking. On sj.db nothing is shared: the loop ends with kStoreFailed at once; on a server that
// fails kMaxStoreFailures claims in a row (idle_wait apart) it ends so too. `on_walked` hears of
// every shop walked and stamped, while its lease is still held.
ShopWorkerResult RunShopWorker(const MarketContext& market, const ShopWorkerOptions& options,
                               const std::function<void(const ShopRecord&)>& on_walked = {});

// A worker's name on its leases: the machine and the process, so an operator sees who holds a
// shop.
std::string WorkerOwnerName();

}  // namespace qinghe
