#include "workflows/analysis_worker.h"

#include <cmath>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/date_time.h"
#include "base/leading_number.h"
#include "base/text_helpers.h"
#include "market/item_details.h"
#include "store/analysis_store.h"
#include "store/item_store.h"
#include "store/item_trends_store.h"
#include "store/store.h"
#include "workflows/workflow_texts.h"

namespace qinghe {
namespace {

// Rows go to the list in batches of this many.
constexpr std::size_t kRowBatch = 512;

std::string ZeroWhenEmpty(const std::string& count) {
  return count.empty() ? "0" : count;
}

std::optional<DateTime> DateOnly(std::string_view text) {
  const std::optional<std::string> date = DatePartOf(text);
  if (!date) return std::nullopt;
  return DateTime::Parse(*date);
}

// An item listed by this load and the refresh time its row shows.
struct ListedItem {
  std::string item_id;
  std::string refreshed_time;
};

CellTexts DetailCells(const ItemRecord& item) {
  return {{ItemColumn::kPriceText, item.promotion_price},
          {ItemColumn::kSellCount, ZeroWhenEmpty(item.sales_text)},
          {ItemColumn::kReviewCount, ZeroWhenEmpty(item.review_count)},
          // A list without favourite counts leaves them empty: shown empty, never as 0.
          {ItemColumn::kFavCount, item.favourite_count},
          {ItemColumn::kRefreshedTime, item.refreshed_at}};
}

// A change as the trend columns show it: signed ("+120", "-3", "0"), empty for none.
std::string ChangeText(const std::optional<double>& change) {
  if (!change || !std::isfinite(*change)) return {};
  std::string text = NumberText(*change);
  if (*change > 0) text.insert(0, 1, '+');
  return text;
}

// The trend cells of the rows, from the item history in one pass over their ids.
void FillTrends(Store& db, std::vector<ItemListRow>& rows) {
  std::vector<std::string> ids;
  ids.reserve(rows.size());
  for (const ItemListRow& row : rows) ids.push_back(TrimText(row.item_id));
  const auto trends = db.ItemTrends(ids);
  if (trends.empty()) return;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto it = trends.find(ids[i]);
    if (it == trends.end()) continue;
    rows[i].sales_trend = ChangeText(it->second.sales);
    rows[i].fav_trend = ChangeText(it->second.favs);
    rows[i].review_trend = ChangeText(it->second.reviews);
  }
}

// The cells a details refresh changes: the details and the trends they move.
CellTexts RefreshedCells(Store& db, const ItemRecord& item) {
  CellTexts cells = DetailCells(item);
  std::vector<ItemListRow> row(1);
  row[0].item_id = item.item_id;
  FillTrends(db, row);
  cells.emplace_back(ItemColumn::kSalesTrend, row[0].sales_trend);
  cells.emplace_back(ItemColumn::kFavTrend, row[0].fav_trend);
  cells.emplace_back(ItemColumn::kReviewTrend, row[0].review_trend);
  return cells;
}

}  // namespace

std::string DaysToToday(std::string_view time, DateTime now) {
  const std::optional<DateTime> day = DateOnly(time);
  const std::optional<DateTime> today = DateOnly(FullTimestamp(now));
  if (!day || !today) return {};
  // Both are midnights, so the difference is a whole number of days.
  return std::to_string(std::llround(today->AutomationDate() - day->AutomationDate()));
}

ItemListRow MakeItemListRow(const ItemRecord& item, DateTime now, bool gone) {
  ItemListRow row;
  row.item_id = item.item_id;
  row.title = item.title;
  row.shop_name = item.shop_name;
  row.price = item.price;
  row.price_text = gone ? std::string(kGoneItemCaption) : item.promotion_price;
  row.sell_count = ZeroWhenEmpty(item.sales_text);
  row.review_count = ZeroWhenEmpty(item.review_count);
  row.fav_count = item.favourite_count;
  row.days = DaysToToday(item.listed_at, now);
  row.time = item.listed_at;
  row.refreshed_time = item.refreshed_at;
  row.picture_address = item.picture_url + std::string(kThumbnailSuffix);
  return row;
}

MarketStatus LoadAnalysisItems(const WorkerRun& run, std::string_view start, std::string_view end,
                               std::string_view shop_id, const AnalysisOptions& options,
                               bool* store_failed) {
  Store& db = *run.context.db;
  constexpr ProgressBar bar = ProgressBar::kItems;
  const DateTime now = run.context.clock->Now();

  const std::unordered_set<std::string> gone = db.GoneItemIds();
  std::vector<ListedItem> listed;
  std::vector<ItemListRow> batch;
  int n = 0;
  bool cleared = false;
  const auto flush = [&] {
    if (run.Stopped()) return;
    if (!cleared) run.Report(ItemListCleared{});
    FillTrends(db, batch);
    if (!batch.empty()) run.Report(ItemRowsAdded{std::move(batch)});
    cleared = true;
    batch.clear();
  };
  std::string read_error;
  const bool opened = ForEachAnalysisRow(
      db, start, end, shop_id,
      [&](const ItemRecord& item) {
        if (run.Stopped()) return false;
        // Only the refresh below needs the ids; a plain listing keeps nothing per row.
        if (options.refresh_details) listed.push_back({item.item_id, item.refreshed_at});
        ++n;
        batch.push_back(MakeItemListRow(item, now, gone.contains(TrimText(item.item_id))));
        if (batch.size() >= kRowBatch) flush();
        return true;
      },
      &read_error);
  if (run.Stopped()) return MarketStatus::kStopped;
  if (!opened) {
    // A damaged table is said, not shown as a list with fewer (or no) items.
    if (!read_error.empty()) {
      run.Log(std::string(kItemsUnreadableLog) + read_error);
      *store_failed = true;
    }
    return MarketStatus::kFailed;
  }
  flush();  // also empties the list when the range holds no item

  run.SetMaximum(bar, n);
  run.SetPosition(bar, 0);
  // A refusal that stops marketplace work (a login or a security check wanted, traffic or the
  // application key refused) ends the refreshing for the rest of the load: the same session
  // would only be refused again, item after item.
  MarketStatus refusal = MarketStatus::kOk;
  if (options.refresh_details) {
    const MarketContext market = run.Market();
    for (int i = 1; i <= n; ++i) {
      if (run.Stopped()) return MarketStatus::kStopped;
      run.SetPosition(bar, i);
      if (refusal != MarketStatus::kOk) continue;
      const ListedItem& item = listed[static_cast<std::size_t>(i - 1)];
      const MarketStatus details = UpdateItemDetails(market, TrimText(item.item_id));
      if (StopsMarketWork(details)) refusal = details;
      if (details == MarketStatus::kItemGone) {
        run.Report(ItemCellsChanged{item.item_id,
                                    {{ItemColumn::kPriceText, std::string(kGoneItemCaption)}}});
      }
      if (details != MarketStatus::kOk || run.Stopped()) continue;
      const std::optional<ItemRecord> stored = db.FindItem(item.item_id);
      if (!stored || stored->refreshed_at == item.refreshed_time) continue;
      if (!run.Stopped()) run.Report(ItemCellsChanged{item.item_id, RefreshedCells(db, *stored)});
    }
  }
  run.SetPositionToMaximum(bar);
  return refusal;
}

WorkerOutcome AnalysisWorker(const WorkerRun& run, const AnalysisOptions& options) {
  const std::string shop_id = options.shop_id.value_or("0");
  const DateRange range = options.range.value_or(DateRange{});
  if (run.Stopped()) return WorkerOutcome::kStopped;
  bool store_failed = false;
  const MarketStatus status =
      LoadAnalysisItems(run, range.start, range.end, shop_id, options, &store_failed);
  if (run.Stopped()) return WorkerOutcome::kStopped;
  if (store_failed) return WorkerOutcome::kFailed;
  // A list whose rows were not all refreshed is still a completed load, unless the gateway
  // wants the user to act.
  const WorkerOutcome outcome = OutcomeOfFailure(status);
  return outcome == WorkerOutcome::kFailed ? WorkerOutcome::kCompleted : outcome;
}

}  // namespace qinghe
