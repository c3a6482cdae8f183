#include "workflows/update_worker.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <string>
#include <vector>

#include "market/market_context.h"
#include "market/new_arrivals.h"
#include "ports/list_columns.h"
#include "store/settings_store.h"
#include "store/store.h"
#include "workflows/shop_list_refresh.h"
#include "workflows/shop_worker.h"
#include "workflows/workflow_texts.h"

namespace qinghe {

std::int64_t DaysSinceRefresh(std::string_view refreshed, DateTime now) {
  constexpr std::int64_t kEarliest = std::numeric_limits<std::int32_t>::max();
  const std::optional<DateTime> then = DateTime::Parse(refreshed);
  if (!then) return kEarliest;
  const std::optional<std::int64_t> then_seconds = then->ToUnixSeconds();
  const std::optional<std::int64_t> now_seconds = now.ToUnixSeconds();
  if (!then_seconds || !now_seconds) return kEarliest;
  // Integer division truncates towards zero, also for a refresh time in the future.
  return (*now_seconds - *then_seconds) / (std::int64_t{24} * 60 * 60);
}

namespace {

// Shows the row's four counts and its refresh time, as the walk of the list leaves them.
void ShowShopCounts(const WorkerRun& run, std::string_view shop_id) {
  // All four counts are taken before the first is shown.
  const ShopCounts counts =
      CountShop(*run.context.db, shop_id, FullTimestamp(run.context.clock->Now()));
  // By shop id rather than row index: a list refresh meanwhile may have moved the row.
  run.Report(ShopWalked{std::string(shop_id), counts, FullTimestamp(run.context.clock->Now())});
}

// On a store shared with other update workers the window's update is one more of them: it
// claims due shops under a lease exactly as `qinghe-cli worker` does, walks them, and ends when
// none is left, so no shop is walked by two at once or twice within its day. The shops come from
// the shared store rather than from the rows the list shows; the bar counts the walked shops
// against the list's shops that take part in updates.
WorkerOutcome SharedStoreUpdate(const WorkerRun& run, const std::vector<ShopEntry>& shops) {
  constexpr ProgressBar bar = ProgressBar::kShops;
  int taking_part = 0;
  for (const ShopEntry& shop : shops) taking_part += shop.auto_update == kAutoUpdateOn ? 1 : 0;
  run.SetMaximum(bar, taking_part);
  run.SetPosition(bar, 0);

  ShopWorkerOptions options;
  options.owner = WorkerOwnerName();
  options.once = true;
  int walked = 0;
  const ShopWorkerResult result = RunShopWorker(run.Market(), options, [&](const ShopRecord& shop) {
    run.SetPosition(bar, std::min(++walked, taking_part));
    ShowShopCounts(run, shop.id);
  });
  if (run.Stopped()) return WorkerOutcome::kStopped;

  const bool failed = result.end == ShopWorkerResult::End::kRefused ||
                      result.end == ShopWorkerResult::End::kStoreFailed;
  if (failed) run.Show(kUpdateAbortedMessage, MessageKind::kOkExclamation);
  run.SetPositionToMaximum(bar);
  run.ReportState(WorkerKind::kUpdate, false);
  if (run.Stopped()) return WorkerOutcome::kStopped;
  if (result.end == ShopWorkerResult::End::kStoreFailed) return WorkerOutcome::kFailed;
  return OutcomeOfFailure(result.refusal);
}

}  // namespace

WorkerOutcome UpdateWorker(const WorkerRun& run, const std::vector<ShopEntry>& shops) {
  if (run.context.db->SharesShops()) return SharedStoreUpdate(run, shops);
  constexpr ProgressBar bar = ProgressBar::kShops;
  Store& db = *run.context.db;
  const MarketContext market = run.Market();

  // The run goes through the shops in view order. Each shop's 自动下载 is read from the store
  // when the run comes to it, so a change made from the menu during the run counts for every
  // shop not yet reached.
  const int n = static_cast<int>(shops.size());
  run.SetMaximum(bar, n);
  run.SetPosition(bar, 0);

  MarketStatus failure = MarketStatus::kOk;
  for (int i = 1; i <= n && failure == MarketStatus::kOk; ++i) {
    if (run.Stopped()) return WorkerOutcome::kStopped;
    run.SetPosition(bar, i);
    const ShopEntry& shop = shops[static_cast<std::size_t>(i - 1)];
    const std::string& id = shop.id;
    const std::string& name = shop.name;
    if (db.ShopAutoUpdate(id).value_or(std::string()) != kAutoUpdateOn) continue;

    run.Log(std::string(kStartShopFetchLog) + name + "数据");
    const DateTime now = run.context.clock->Now();
    // A store that cannot be read gives no time: the shop counts as never refreshed.
    const std::string refreshed =
        db.ShopRefreshTime(id, FullTimestamp(now.AddDays(-10))).value_or(std::string());
    if (DaysSinceRefresh(refreshed, now) < 1) {
      run.Log(id + std::string(kNoUpdateNeededLog));
      continue;
    }
    // After a rate limit or a security check the gateway gets a back-off before the next shop.
    if (market.calm && market.calm->TakeRefusal()) {
      const std::chrono::milliseconds wait = BackoffWait(market.backoff_base, 1, DrawJitter());
      run.Log("网关刚拒绝过请求，等待" + SecondsText(wait) + "秒后再获取下一个店铺");
      if (!StoppableWait(market, wait)) return WorkerOutcome::kStopped;
    }
    const MarketStatus walked = FetchNewArrivals(market, id, name);
    if (walked != MarketStatus::kOk) {
      if (run.Stopped()) return WorkerOutcome::kStopped;
      run.Show(kUpdateAbortedMessage, MessageKind::kOkExclamation);
      failure = walked;
      break;
    }
    if (run.Stopped()) return WorkerOutcome::kStopped;
    ShowShopCounts(run, id);
  }
  if (run.Stopped()) return WorkerOutcome::kStopped;

  run.SetPositionToMaximum(bar);
  run.ReportState(WorkerKind::kUpdate, false);
  if (run.Stopped()) return WorkerOutcome::kStopped;
  return OutcomeOfFailure(failure);
}

}  // namespace qinghe
