#include "store/item_trends_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <unordered_set>

#include "base/date_time.h"
#include "store/local_db.h"
#include "store/statement_columns.h"
#include "store/store_engine.h"

namespace qinghe {
namespace {

// An item's readings, newest first: the trend needs the newest and then the first one at least
// seven days older, which lies a few steps back.
constexpr std::string_view kNewestFirst =
    "SELECT time,sales,reviews,favs FROM qinghe_item_history WHERE itemId=? ORDER BY time DESC";

constexpr std::string_view kHoldReadLock = "SELECT 1 FROM qinghe_item_history";

// The ranking visits two readings per item instead of all of them: the first reading of the
// next item in key order, and the item's newest reading on sale.
constexpr std::string_view kNextItemFirst =
    "SELECT itemId,time,sales,reviews,favs FROM qinghe_item_history WHERE itemId>? ORDER BY "
    "itemId,time LIMIT 1";
constexpr std::string_view kNewestOnSale =
    "SELECT time,sales,reviews,favs FROM qinghe_item_history WHERE itemId=? AND gone=0 ORDER BY "
    "time DESC LIMIT 1";

constexpr std::string_view kItemsOfShop = "SELECT itemId FROM dpjk_cp WHERE id=?";

// The ranked item's stored row and its newest price text.
constexpr std::string_view kStoredItem =
    "SELECT title,name,id,itemPic FROM dpjk_cp WHERE itemId=? ORDER BY _ROWID_ LIMIT 1";
constexpr std::string_view kPriceAt =
    "SELECT priceText FROM qinghe_item_history WHERE itemId=? AND time=?";

std::optional<double> Difference(const std::optional<double>& newer,
                                 const std::optional<double>& older) {
  if (!newer || !older) return std::nullopt;
  return *newer - *older;
}

void Rebind(sqlite3_stmt* statement, std::string_view item_id) {
  sqlite3_reset(statement);
  sqlite3_bind_text64(statement, 1, item_id.data(), item_id.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

double DaysBetween(std::string_view from, std::string_view to) {
  const auto a = DateTime::Parse(from);
  const auto b = DateTime::Parse(to);
  if (!a || !b) return 1;
  return std::max(1.0, b->AutomationDate() - a->AutomationDate());
}

// The counts of one reading, as the trend needs them.
struct Counts {
  std::string_view time;
  std::optional<double> sales;
  std::optional<double> reviews;
  std::optional<double> favs;
};

// The trend of an item from its readings, newest first: `next` gives the next one, or nothing
// at the end (a reading's time need stay valid only until the next call). Stops at the first
// reading old enough.
template <typename Next>
std::optional<ItemTrend> TrendOf(Next&& next) {
  const std::optional<Counts> newest = next();
  if (!newest) return std::nullopt;
  const auto newest_time = DateTime::Parse(newest->time);
  if (!newest_time) return std::nullopt;
  const std::string until = FullTimestamp(newest_time->AddDays(-kTrendDays));
  while (const std::optional<Counts> older = next()) {
    if (older->time > until) continue;
    return ItemTrend{Difference(newest->sales, older->sales), Difference(newest->favs, older->favs),
                     Difference(newest->reviews, older->reviews)};
  }
  return std::nullopt;
}

// The trend of the item the statement was bound to, read newest first.
std::optional<ItemTrend> TrendOf(sqlite3_stmt* s) {
  return TrendOf([s]() -> std::optional<Counts> {
    if (sqlite3_step(s) != SQLITE_ROW) return std::nullopt;
    return Counts{ColumnView(s, 0), ColumnDouble(s, 1), ColumnDouble(s, 2), ColumnDouble(s, 3)};
  });
}

// The trends of the items whose readings the store engine gave, grouped by item, newest first.
std::unordered_map<std::string, ItemTrend> TrendsOf(std::span<const ItemReading> readings) {
  std::unordered_map<std::string, ItemTrend> trends;
  std::size_t at = 0;
  while (at < readings.size()) {
    const std::string& item_id = readings[at].item_id;
    const auto whole = [](const std::optional<std::int64_t>& n) {
      return n ? std::optional<double>(static_cast<double>(*n)) : std::nullopt;
    };
    std::size_t i = at;
    if (std::optional<ItemTrend> trend = TrendOf([&]() -> std::optional<Counts> {
          if (i >= readings.size() || readings[i].item_id != item_id) return std::nullopt;
          const ItemReading& r = readings[i++];
          return Counts{r.time, r.sales, whole(r.reviews), whole(r.favs)};
        })) {
      trends.emplace(item_id, *trend);
    }
    while (at < readings.size() && readings[at].item_id == item_id) ++at;
  }
  return trends;
}

// Gain per day for each candidate, then the best `limit` in rank order.
std::vector<HotItem> Ranked(std::vector<HotItem> candidates, std::size_t limit) {
  for (HotItem& hot : candidates) {
    hot.gain_per_day = hot.gain / DaysBetween(hot.first_seen, hot.last_read);
  }
  const auto before = [](const HotItem& a, const HotItem& b) {
    if (a.gain_per_day != b.gain_per_day) return a.gain_per_day > b.gain_per_day;
    if (a.gain != b.gain) return a.gain > b.gain;
    return a.item_id < b.item_id;
  };
  const std::size_t kept = std::min(limit, candidates.size());
  std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(kept),
                    candidates.end(), before);
  candidates.resize(kept);
  return candidates;
}

// The chosen count of the current row, whose sales, reviews and favourites columns follow one
// another from `sales_column` on.
std::optional<double> MetricOf(sqlite3_stmt* s, GainMetric metric, int sales_column) {
  const int offset = metric == GainMetric::kSales ? 0 : metric == GainMetric::kReviews ? 1 : 2;
  return ColumnDouble(s, sales_column + offset);
}

std::unordered_set<std::string> ItemsOfShops(StoreConnection& connection,
                                             const std::vector<std::string>& shop_ids) {
  std::unordered_set<std::string> items;
  for (const std::string& shop_id : shop_ids) {
    CachedStatement statement = PrepareBound(connection, kItemsOfShop, {shop_id});
    while (statement && sqlite3_step(statement.get()) == SQLITE_ROW) {
      items.insert(ColumnText(statement.get(), 0));
    }
  }
  return items;
}

// Fills the ranked item's title, shop, picture and newest price text.
void Describe(StoreConnection& connection, HotItem& item) {
  CachedStatement stored = PrepareBound(connection, kStoredItem, {item.item_id});
  if (stored && sqlite3_step(stored.get()) == SQLITE_ROW) {
    item.title = ColumnText(stored.get(), 0);
    item.shop_name = ColumnText(stored.get(), 1);
    item.shop_id = ColumnText(stored.get(), 2);
    item.picture = ColumnText(stored.get(), 3);
  }
  CachedStatement price = PrepareBound(connection, kPriceAt, {item.item_id, item.last_read});
  if (price && sqlite3_step(price.get()) == SQLITE_ROW)
    item.price_text = ColumnText(price.get(), 0);
}

}  // namespace

std::unordered_map<std::string, ItemTrend> ItemTrends(LocalDb& db,
                                                      std::span<const std::string> item_ids) {
  if (const auto engine = db.Engine()) return TrendsOf(engine->ReadingsNewestFirst(item_ids));
  std::unordered_map<std::string, ItemTrend> trends;
  const auto connection = db.Connection();
  if (!connection || item_ids.empty()) return trends;
  // One statement for all the items, bound anew for each. A read kept open meanwhile holds the
  // file's shared lock, so the lookups do not take and drop it one by one.
  CachedStatement hold = connection->Checkout(kHoldReadLock);
  if (hold) sqlite3_step(hold.get());
  CachedStatement statement = connection->Checkout(kNewestFirst);
  if (!statement) return trends;
  for (const std::string& id : item_ids) {
    Rebind(statement.get(), id);
    if (std::optional<ItemTrend> trend = TrendOf(statement.get())) trends.emplace(id, *trend);
  }
  return trends;
}

std::vector<HotItem> HotNewItems(LocalDb& db, const HotItemQuery& query) {
  std::vector<HotItem> ranked;
  if (query.limit == 0) return ranked;
  if (const auto engine = db.Engine()) return Ranked(engine->HotItemCandidates(query), query.limit);
  const auto connection = db.Connection();
  if (!connection) return ranked;
  const bool all_shops = query.shop_ids.empty();
  const std::unordered_set<std::string> shop_items =
      all_shops ? std::unordered_set<std::string>{} : ItemsOfShops(*connection, query.shop_ids);
  if (!all_shops && shop_items.empty()) return ranked;

  CachedStatement hold = connection->Checkout(kHoldReadLock);
  if (hold) sqlite3_step(hold.get());
  CachedStatement next = connection->Checkout(kNextItemFirst);
  CachedStatement newest = connection->Checkout(kNewestOnSale);
  if (!next || !newest) return ranked;
  std::string item_id;
  for (;;) {
    Rebind(next.get(), item_id);
    if (sqlite3_step(next.get()) != SQLITE_ROW) break;
    item_id = ColumnText(next.get(), 0);
    const std::string_view first_seen = ColumnView(next.get(), 1);
    if (first_seen < query.first_seen_from || first_seen > query.first_seen_to) continue;
    if (!all_shops && !shop_items.contains(item_id)) continue;
    const std::optional<double> first = MetricOf(next.get(), query.metric, 2);
    Rebind(newest.get(), item_id);
    if (!first || sqlite3_step(newest.get()) != SQLITE_ROW) continue;
    const std::optional<double> last = MetricOf(newest.get(), query.metric, 1);
    if (!last) continue;
    HotItem hot;
    hot.item_id = item_id;
    hot.first_seen = first_seen;
    hot.last_read = ColumnText(newest.get(), 0);
    hot.gain = *last - *first;
    ranked.push_back(std::move(hot));
  }
  next.Release();
  newest.Release();
  hold.Release();

  ranked = Ranked(std::move(ranked), query.limit);
  for (HotItem& hot : ranked) Describe(*connection, hot);
  return ranked;
}

std::optional<GainMetric> GainMetricNamed(std::string_view name) {
  if (name == "favs") return GainMetric::kFavs;
  if (name == "sales") return GainMetric::kSales;
  if (name == "reviews") return GainMetric::kReviews;
  return std::nullopt;
}

}  // namespace qinghe
