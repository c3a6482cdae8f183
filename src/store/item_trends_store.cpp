#include "store/item_trends_store.h"

#include <sqlite3.h>

#include <algorithm>

#include "base/date_time.h"
#include "store/local_db.h"

namespace qinghe {
namespace {

constexpr std::string_view kNewest =
    "SELECT time,sales,reviews,favs FROM qinghe_item_history WHERE itemId=? ORDER BY time DESC "
    "LIMIT 1";
constexpr std::string_view kNewestUntil =
    "SELECT time,sales,reviews,favs FROM qinghe_item_history WHERE itemId=? AND time<=? ORDER BY "
    "time DESC LIMIT 1";

// Per item its first and its newest reading while on sale (a gone reading only repeats the last
// values, later); the shop and title come from the item's stored row (the lowest row id with
// that item id).
constexpr std::string_view kHotCandidates =
    "SELECT f.itemId,f.t0,f.t1,a.sales,a.reviews,a.favs,b.sales,b.reviews,b.favs,b.priceText,"
    "c.title,c.name,c.id,c.itemPic FROM (SELECT itemId,min(time) AS t0,max(CASE WHEN gone=0 THEN "
    "time END) AS t1 FROM "
    "qinghe_item_history GROUP BY itemId HAVING min(time)>=?1 AND min(time)<=?2) AS f "
    "JOIN qinghe_item_history a ON a.itemId=f.itemId AND a.time=f.t0 "
    "JOIN qinghe_item_history b ON b.itemId=f.itemId AND b.time=f.t1 "
    "LEFT JOIN dpjk_cp c ON c._ROWID_=(SELECT _ROWID_ FROM dpjk_cp WHERE itemId=f.itemId ORDER "
    "BY _ROWID_ LIMIT 1)";

struct Counts {
  std::string time;
  std::optional<double> sales;
  std::optional<std::int64_t> reviews;
  std::optional<std::int64_t> favs;
};

std::string ColumnText(sqlite3_stmt* statement, int index) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
  return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, index)))
              : std::string();
}

std::optional<double> ColumnDouble(sqlite3_stmt* statement, int index) {
  if (sqlite3_column_type(statement, index) == SQLITE_NULL) return std::nullopt;
  return sqlite3_column_double(statement, index);
}

std::optional<std::int64_t> ColumnInt(sqlite3_stmt* statement, int index) {
  if (sqlite3_column_type(statement, index) == SQLITE_NULL) return std::nullopt;
  return sqlite3_column_int64(statement, index);
}

// The first row of a statement on the item's readings (with `until` as its second value).
std::optional<Counts> ReadCounts(StoreConnection& connection, std::string_view sql,
                                 std::string_view item_id, std::string_view until = {}) {
  CachedStatement statement = until.empty() ? PrepareBound(connection, sql, {item_id})
                                            : PrepareBound(connection, sql, {item_id, until});
  if (!statement || sqlite3_step(statement.get()) != SQLITE_ROW) return std::nullopt;
  sqlite3_stmt* s = statement.get();
  return Counts{ColumnText(s, 0), ColumnDouble(s, 1), ColumnInt(s, 2), ColumnInt(s, 3)};
}

template <typename T>
std::optional<T> Difference(const std::optional<T>& newer, const std::optional<T>& older) {
  if (!newer || !older) return std::nullopt;
  return *newer - *older;
}

// The gain of the chosen count between two readings; nullopt when either lacks it.
std::optional<double> Gain(sqlite3_stmt* s, int first_column, int newest_column,
                           GainMetric metric) {
  const int offset = metric == GainMetric::kSales ? 0 : metric == GainMetric::kReviews ? 1 : 2;
  const std::optional<double> first = ColumnDouble(s, first_column + offset);
  const std::optional<double> newest = ColumnDouble(s, newest_column + offset);
  if (!first || !newest) return std::nullopt;
  return *newest - *first;
}

double DaysBetween(std::string_view from, std::string_view to) {
  const auto a = DateTime::Parse(from);
  const auto b = DateTime::Parse(to);
  if (!a || !b) return 1;
  return std::max(1.0, b->AutomationDate() - a->AutomationDate());
}

}  // namespace

std::unordered_map<std::string, ItemTrend> ItemTrends(LocalDb& db,
                                                      std::span<const std::string> item_ids) {
  std::unordered_map<std::string, ItemTrend> trends;
  const auto connection = db.Connection();
  if (!connection) return trends;
  for (const std::string& id : item_ids) {
    const std::optional<Counts> newest = ReadCounts(*connection, kNewest, id);
    if (!newest) continue;
    const auto newest_time = DateTime::Parse(newest->time);
    if (!newest_time) continue;
    const std::string until = FullTimestamp(newest_time->AddDays(-kTrendDays));
    const std::optional<Counts> older = ReadCounts(*connection, kNewestUntil, id, until);
    if (!older) continue;
    trends.emplace(id, ItemTrend{Difference(newest->sales, older->sales),
                                 Difference(newest->favs, older->favs),
                                 Difference(newest->reviews, older->reviews)});
  }
  return trends;
}

std::vector<HotItem> HotNewItems(LocalDb& db, const HotItemQuery& query) {
  std::vector<HotItem> ranked;
  const auto connection = db.Connection();
  if (!connection || query.limit == 0) return ranked;
  CachedStatement statement =
      PrepareBound(*connection, kHotCandidates, {query.first_seen_from, query.first_seen_to});
  if (!statement) return ranked;
  sqlite3_stmt* s = statement.get();
  while (sqlite3_step(s) == SQLITE_ROW) {
    const std::optional<double> gain = Gain(s, 3, 6, query.metric);
    if (!gain) continue;
    std::string shop_id = ColumnText(s, 12);
    if (!query.shop_ids.empty() &&
        std::find(query.shop_ids.begin(), query.shop_ids.end(), shop_id) == query.shop_ids.end()) {
      continue;
    }
    HotItem item;
    item.item_id = ColumnText(s, 0);
    item.first_seen = ColumnText(s, 1);
    item.last_read = ColumnText(s, 2);
    item.price_text = ColumnText(s, 9);
    item.title = ColumnText(s, 10);
    item.shop_name = ColumnText(s, 11);
    item.shop_id = std::move(shop_id);
    item.picture = ColumnText(s, 13);
    item.gain = *gain;
    item.gain_per_day = *gain / DaysBetween(item.first_seen, item.last_read);
    ranked.push_back(std::move(item));
  }
  const auto before = [](const HotItem& a, const HotItem& b) {
    if (a.gain_per_day != b.gain_per_day) return a.gain_per_day > b.gain_per_day;
    if (a.gain != b.gain) return a.gain > b.gain;
    return a.item_id < b.item_id;
  };
  const std::size_t kept = std::min(query.limit, ranked.size());
  std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(kept),
                    ranked.end(), before);
  ranked.resize(kept);
  return ranked;
}

std::optional<GainMetric> GainMetricNamed(std::string_view name) {
  if (name == "favs") return GainMetric::kFavs;
  if (name == "sales") return GainMetric::kSales;
  if (name == "reviews") return GainMetric::kReviews;
  return std::nullopt;
}

}  // namespace qinghe
