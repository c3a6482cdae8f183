#include "workflows/analysis_worker.h"

#include <atomic>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "market/item_details.h"
#include "store/analysis_store.h"
#include "store/date_text.h"
#include "store/item_store.h"
#include "web/text_helpers.h"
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

// Forwards the message boxes of one load and notes whether the login box was shown: a refused
// gateway call shows it once and the rest of the load then leaves the marketplace alone.
class LoginWatch final : public MessagePort {
 public:
  explicit LoginWatch(MessagePort* inner) : inner_(inner) {}

  MessageAnswer ShowMessage(std::string_view text, MessageKind kind) override {
    if (text == kLoginRequiredMessage) login_refused_ = true;
    if (inner_ != nullptr) return inner_->ShowMessage(text, kind);
    return kind == MessageKind::kYesNo ? MessageAnswer::kNo : MessageAnswer::kOk;
  }
  bool LoginRefused() const { return login_refused_; }

 private:
  MessagePort* inner_;
  std::atomic<bool> login_refused_{false};
};

// An item listed by this load and the refresh time its row shows.
struct ListedItem {
  std::string item_id;
  std::string refreshed_time;
};

CellTexts DetailCells(const ItemRecord& item) {
  return {{5, item.priceText},
          {6, ZeroWhenEmpty(item.vagueSellCount)},
          {7, ZeroWhenEmpty(item.totalCount)},
          {8, ZeroWhenEmpty(item.favcount)},
          {11, item.sxtime}};
}

}  // namespace

std::string DaysToToday(std::string_view time, DateTime now) {
  const std::optional<DateTime> day = DateOnly(time);
  const std::optional<DateTime> today = DateOnly(FullTimestamp(now));
  if (!day || !today) return {};
  // Both are midnights, so the difference is a whole number of days.
  return std::to_string(std::llround(today->AutomationDate() - day->AutomationDate()));
}

ItemListRow MakeItemListRow(const ItemRecord& item, DateTime now) {
  ItemListRow row;
  row.item_id = item.itemId;
  row.title = item.title;
  row.shop_name = item.name;
  row.price = item.price;
  row.price_text = item.priceText;
  row.sell_count = ZeroWhenEmpty(item.vagueSellCount);
  row.review_count = ZeroWhenEmpty(item.totalCount);
  row.fav_count = ZeroWhenEmpty(item.favcount);
  row.days = DaysToToday(item.time, now);
  row.time = item.time;
  row.refreshed_time = item.sxtime;
  row.picture_address = item.itemPic + std::string(kThumbnailSuffix);
  return row;
}

bool LoadAnalysisItems(const WorkerRun& run, std::string_view start, std::string_view end,
                       std::string_view shop_id, const AnalysisOptions& options) {
  LocalDb& db = *run.context.db;
  ItemListPort* list = run.ports.item_list;
  ProgressPort* bar = run.ports.item_progress;
  const DateTime now = DateTime::Now();

  std::vector<ListedItem> listed;
  std::vector<ItemListRow> batch;
  int n = 0;
  bool cleared = false;
  const auto flush = [&] {
    if (run.Stopped()) return;
    if (list != nullptr) {
      if (!cleared) list->Clear();
      if (!batch.empty()) list->AppendItemRows(batch);
    }
    cleared = true;
    batch.clear();
  };
  const bool opened = ForEachAnalysisRow(db, start, end, shop_id, [&](const ItemRecord& item) {
    if (run.Stopped()) return false;
    // Only the refresh below needs the ids; a plain listing keeps nothing per row.
    if (options.refresh_details) listed.push_back({item.itemId, item.sxtime});
    ++n;
    batch.push_back(MakeItemListRow(item, now));
    if (batch.size() >= kRowBatch) flush();
    return true;
  });
  if (!opened || run.Stopped()) return false;
  flush();  // also empties the list when the range holds no item

  run.SetMaximum(bar, n);
  run.SetPosition(bar, 0);
  if (options.refresh_details) {
    LoginWatch messages(run.ports.messages);
    const MarketContext market = run.Market(&messages);
    for (int i = 1; i <= n; ++i) {
      if (run.Stopped()) return true;
      run.SetPosition(bar, i);
      if (messages.LoginRefused()) continue;
      const ListedItem& item = listed[static_cast<std::size_t>(i - 1)];
      if (UpdateItemDetails(market, TrimText(item.item_id)) != 1 || run.Stopped()) continue;
      const std::optional<ItemRecord> stored = FindItem(db, item.item_id);
      if (!stored || stored->sxtime == item.refreshed_time) continue;
      if (list != nullptr && !run.Stopped()) list->SetItemCells(item.item_id, DetailCells(*stored));
    }
  }
  run.SetPositionToMaximum(bar);
  return true;
}

WorkerOutcome AnalysisWorker(const WorkerRun& run, const AnalysisOptions& options) {
  std::string shop_id = "0";
  if (run.ports.shop_combo != nullptr && !run.Stopped()) {
    shop_id = run.ports.shop_combo->SelectedShopId().value_or("0");
  }
  DateRange range;
  if (run.ports.analysis_dates != nullptr && !run.Stopped()) {
    range = run.ports.analysis_dates->ReadDateRange();
  }
  if (run.Stopped()) return WorkerOutcome::kStopped;
  LoadAnalysisItems(run, range.start, range.end, shop_id, options);
  return run.Stopped() ? WorkerOutcome::kStopped : WorkerOutcome::kCompleted;
}

}  // namespace qinghe
