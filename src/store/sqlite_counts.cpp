/*
 * Counts a shop's rows in dpjk_cp once for each requested time range, and reads the highest row id
 * in that table. A range with both bounds empty counts all of the shop's rows. A bounded range
 * leaves out baseline items when the baseline table exists. CountOf turns the single-cell answer
 * of each query into an integer.
 */
#include "store/sqlite_store.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "store/local_db.h"

namespace qinghe {

namespace {

// Gives 0 when the query yields no row, and also when the text does not parse, because from_chars
// leaves value untouched on failure.
std::int64_t CountOf(ResultSet rows) {
  if (!rows.Next()) return 0;
  const std::string count = rows.ReadText(1);
  std::int64_t value = 0;
  std::from_chars(count.data(), count.data() + count.size(), value);
  return value;
}

}  // namespace

std::optional<std::vector<std::int64_t>> SqliteStore::CountItemsInRanges(
    std::string_view shop_id, const std::vector<ItemTimeRange>& ranges) {
  if (!db_.HasTable("dpjk_cp")) return std::nullopt;
  // Baseline items carry the time they were first seen, not a listing time: they are no news.
  // Only a range with bounds asks whether there are any.
  const bool bounded = std::any_of(ranges.begin(), ranges.end(), [](const ItemTimeRange& range) {
    return !range.lower.empty() || !range.upper.empty();
  });
  // The baseline table is looked up at most once per call, and only when some range has a bound.
  const bool has_baseline = bounded && db_.HasTable("qinghe_item_baseline");
  std::vector<std::int64_t> counts;
  counts.reserve(ranges.size());
  for (const ItemTimeRange& range : ranges) {
    // Both bounds empty means no time filter, so baseline items are counted too.
    if (range.lower.empty() && range.upper.empty()) {
      counts.push_back(CountOf(db_.Query("SELECT COUNT(*) FROM dpjk_cp WHERE id=?", {shop_id})));
    } else if (has_baseline) {
      counts.push_back(CountOf(
          db_.Query("SELECT COUNT(*) FROM dpjk_cp WHERE id=? AND time>=? AND time<=? AND NOT "
                    "EXISTS (SELECT 1 FROM qinghe_item_baseline b WHERE b.itemId=dpjk_cp.itemId)",
                    {shop_id, range.lower, range.upper})));
    } else {
      counts.push_back(
          CountOf(db_.Query("SELECT COUNT(*) FROM dpjk_cp WHERE id=? AND time>=? AND time<=?",
                            {shop_id, range.lower, range.upper})));
    }
  }
  return counts;
}

std::optional<std::int64_t> SqliteStore::LastItemRow() {
  // ifnull makes an empty table read as row 0 rather than NULL.
  ResultSet rows = db_.Query("SELECT ifnull(max(_ROWID_), 0) FROM dpjk_cp");
  if (!rows.IsValid()) return std::nullopt;
  return CountOf(std::move(rows));
}

}  // namespace qinghe
