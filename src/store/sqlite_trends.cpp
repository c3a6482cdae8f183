#include "store/sqlite_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <unordered_set>

#include "store/item_trends_store.h"
#include "store/local_db.h"
#include "store/statement_columns.h"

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

void Rebind(sqlite3_stmt* statement, std::string_view item_id) {
  sqlite3_reset(statement);
  sqlite3_bind_text64(statement, 1, item_id.data(), item_id.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// The trend of the item the statement was bound to, read newest first.
std::optional<ItemTrend> TrendOfStatement(sqlite3_stmt* s) {
  return TrendOf([s]() -> std::optional<TrendCounts> {
    if (sqlite3_step(s) != SQLITE_ROW) return std::nullopt;
    return TrendCounts{ColumnView(s, 0), ColumnDouble(s, 1), ColumnDouble(s, 2),
                       ColumnDouble(s, 3)};
  });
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

std::unordered_map<std::string, ItemTrend> SqliteStore::ItemTrends(
    std::span<const std::string> item_ids) {
  std::unordered_map<std::string, ItemTrend> trends;
  const auto connection = db_.Connection();
  if (!connection || item_ids.empty()) return trends;
  // One statement for all the items, bound anew for each. A read kept open meanwhile holds the
  // file's shared lock, so the lookups do not take and drop it one by one.
  CachedStatement hold = connection->Checkout(kHoldReadLock);
  if (hold) sqlite3_step(hold.get());
  CachedStatement statement = connection->Checkout(kNewestFirst);
  if (!statement) return trends;
  for (const std::string& id : item_ids) {
    Rebind(statement.get(), id);
    if (std::optional<ItemTrend> trend = TrendOfStatement(statement.get()))
      trends.emplace(id, *trend);
  }
  return trends;
}

std::vector<HotItem> SqliteStore::HotNewItems(const HotItemQuery& query) {
  std::vector<HotItem> ranked;
  if (query.limit == 0) return ranked;
  const auto connection = db_.Connection();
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

  ranked = RankHotItems(std::move(ranked), query.limit);
  for (HotItem& hot : ranked) Describe(*connection, hot);
  return ranked;
}

}  // namespace qinghe
