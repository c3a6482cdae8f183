#include "workflows/update_worker.h"

#include <limits>
#include <string>

#include "market/new_arrivals.h"
#include "ports/button_port.h"
#include "store/shop_counts.h"
#include "store/shop_store.h"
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
  return (*now_seconds - *then_seconds) / (24 * 60 * 60);
}

WorkerOutcome UpdateWorker(const WorkerRun& run) {
  ShopListPort* list = run.ports.shop_list;
  ProgressPort* bar = run.ports.shop_progress;
  LocalDb& db = *run.context.db;
  const MarketContext market = run.Market();

  const int n = list != nullptr && !run.Stopped() ? list->RowCount() : 0;
  run.SetMaximum(bar, n);
  run.SetPosition(bar, 0);

  MarketStatus failure = MarketStatus::kOk;
  for (int i = 1; i <= n && failure == MarketStatus::kOk; ++i) {
    if (run.Stopped()) return WorkerOutcome::kStopped;
    run.SetPosition(bar, i);
    const int row = i - 1;
    const std::string id = list->ReadCell(row, 4);
    const std::string name = list->ReadCell(row, 1);
    const std::string flag = list->ReadCell(row, 10);
    if (run.Stopped()) return WorkerOutcome::kStopped;
    if (flag != kAutoUpdateOn) continue;

    run.Log(std::string(kStartShopFetchLog) + name + "数据");
    const DateTime now = DateTime::Now();
    const std::string refreshed = ShopRefreshTime(db, id, FullTimestamp(now.AddDays(-10)));
    if (DaysSinceRefresh(refreshed, now) < 1) {
      run.Log(id + std::string(kNoUpdateNeededLog));
      continue;
    }
    const MarketStatus walked = FetchNewArrivals(market, id, name);
    if (walked != MarketStatus::kOk) {
      if (run.Stopped()) return WorkerOutcome::kStopped;
      if (run.ports.messages != nullptr) {
        run.ports.messages->ShowMessage(kUpdateAbortedMessage, MessageKind::kOkExclamation);
      }
      failure = walked;
      break;
    }
    if (run.Stopped()) return WorkerOutcome::kStopped;
    // All four counts are taken before the first is shown.
    const std::string today = FullTimestamp(DateTime::Now());
    CellTexts cells{{6, CountShopItems(db, 0, id, today)},
                    {7, CountShopItems(db, 1, id, today)},
                    {8, CountShopItems(db, 2, id, today)},
                    {9, CountShopItems(db, 3, id, today)},
                    {12, FullTimestamp(DateTime::Now())}};
    // By shop id rather than row index: a list refresh meanwhile may have moved the row.
    if (!run.Stopped()) list->SetShopCells(id, cells);
  }
  if (run.Stopped()) return WorkerOutcome::kStopped;

  run.SetPositionToMaximum(bar);
  run.SetButton(run.ports.update_button, kUpdateIdleCaption, kColourOrange);
  if (run.Stopped()) return WorkerOutcome::kStopped;
  return OutcomeOfFailure(failure);
}

}  // namespace qinghe
