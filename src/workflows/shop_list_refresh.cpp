/*
 * Builds the shop list's rows from stored shop records and sends them to the front in batches.
 * RefreshShopList reports the refresh busy, clears the list and reads every record.
 * MakeShopListRow turns each record into a row and takes its counts from CountShop. Rows are
 * flushed when 64 are waiting or 100 ms have passed since the last flush. A stop is checked before
 * each row and after the last flush, and the state is reported idle only on a full run or a read
 * error.
 */
#include "workflows/shop_list_refresh.h"

#include <chrono>
#include <utility>
#include <vector>

#include "base/date_time.h"
#include "store/shop_counts.h"
#include "store/store.h"
#include "workflows/workflow_texts.h"

namespace qinghe {
namespace {

// Rows go to the list in batches: at most this many at once, and at least every this often, so
// a long list appears progressively without one UI call per row.
constexpr std::size_t kRowBatch = 64;
constexpr auto kBatchInterval = std::chrono::milliseconds(100);

}  // namespace

// Copies the four stored windows field by field into the list's count type.
ShopCounts CountShop(Store& db, std::string_view shop_id, std::string_view today) {
  const ShopItemCounts stored = CountShopItemWindows(db, shop_id, today);
  ShopCounts counts;
  counts.all = stored.all;
  counts.today = stored.today;
  counts.yesterday = stored.yesterday;
  counts.last_seven_days = stored.last_seven_days;
  return counts;
}

ShopListRow MakeShopListRow(Store& db, const ShopRecord& shop, std::string_view today) {
  ShopListRow row;
  row.name = shop.name;
  row.area = shop.area.empty() ? std::string(kUnknownArea) : shop.area;
  row.total_sold = shop.total_sold;
  row.id = shop.id;
  row.logo = shop.logo;
  row.counts = CountShop(db, shop.id, today);
  row.auto_update = shop.auto_update;
  row.added_time = shop.added_at;
  row.refreshed_time = shop.refreshed_at;
  return row;
}

WorkerOutcome RefreshShopList(const WorkerRun& run) {
  run.ReportState(WorkerKind::kShopListRefresh, true);
  run.Report(ShopListCleared{});

  Store& db = *run.context.db;
  std::string read_error;
  const std::optional<std::vector<ShopRecord>> shops = db.ReadShopList(&read_error);
  if (!shops) {
    if (run.Stopped()) return WorkerOutcome::kStopped;
    // A failed read with no error text ends here, with no log line, and the refresh state stays
    // busy.
    if (read_error.empty()) return WorkerOutcome::kCompleted;
    // A damaged table is said, not shown as an empty list.
    run.Log(std::string(kShopsUnreadableLog) + read_error);
    run.ReportState(WorkerKind::kShopListRefresh, false);
    return run.Stopped() ? WorkerOutcome::kStopped : WorkerOutcome::kFailed;
  }

  // One time stamp serves every row, so all rows count today and yesterday from the same day.
  const std::string today = FullTimestamp(run.context.clock->Now());
  std::vector<ShopListRow> batch;
  auto last_flush = std::chrono::steady_clock::now();
  // The batch is moved into the event, and clear() returns the moved-from vector to a known empty
  // state before it is reused.
  const auto flush = [&] {
    if (!batch.empty()) run.Report(ShopRowsAdded{std::move(batch)});
    batch.clear();
    last_flush = std::chrono::steady_clock::now();
  };
  for (const ShopRecord& shop : *shops) {
    if (run.Stopped()) return WorkerOutcome::kStopped;
    batch.push_back(MakeShopListRow(db, shop, today));
    // Example: 200 shops read within 100 ms flush at 64, 128 and 192, and the final flush sends
    // the last 8.
    if (batch.size() >= kRowBatch ||
        std::chrono::steady_clock::now() - last_flush >= kBatchInterval) {
      flush();
    }
  }
  // Sends whatever is left after the loop; an empty batch sends nothing.
  flush();
  if (run.Stopped()) return WorkerOutcome::kStopped;

  run.Log(kShopListRefreshedLog);
  run.ReportState(WorkerKind::kShopListRefresh, false);
  return run.Stopped() ? WorkerOutcome::kStopped : WorkerOutcome::kCompleted;
}

}  // namespace qinghe
