#include "store/analysis_store.h"

#include <string>

#include "base/date_time.h"
#include "store/local_db.h"
#include "store/record_reader.h"
#include "store/store_engine.h"

namespace qinghe {

namespace {

std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

bool ForEachAnalysisRow(LocalDb& db, std::string_view start_date, std::string_view end_date,
                        std::string_view shop_id,
                        const std::function<bool(const ItemRecord&)>& onRow) {
  const auto engine = db.Engine();
  if (!engine && !db.HasTable("dpjk_cp")) return false;
  const auto start = DatePartOf(start_date);
  const auto end = DatePartOf(end_date);
  if (!start || !end) return true;  // no valid range: no rows
  const std::string lower = *start + " 00:00:00";
  const std::string upper = *end + " 23:59:59";
  if (engine) {
    const std::string_view shop = shop_id == "0" ? std::string_view() : TrimSpaces(shop_id);
    return engine->ForEachItemInRange(lower, upper, shop, onRow);
  }

  // Ordered by row id: table order, as an unordered scan would give, even when SQLite walks one
  // of the time indexes to find the rows.
  ResultSet rows;
  if (shop_id.empty() || shop_id == "0") {
    rows = db.Query("SELECT * FROM dpjk_cp WHERE time>=? AND time<=? ORDER BY _ROWID_",
                    {lower, upper});
  } else {
    rows = db.Query("SELECT * FROM dpjk_cp WHERE time>=? AND time<=? AND id=? ORDER BY _ROWID_",
                    {lower, upper, TrimSpaces(shop_id)});
  }
  while (rows.Next()) {
    if (!onRow(ReadItemRecord(rows))) break;
  }
  return true;
}

std::optional<std::vector<ItemRecord>> LoadAnalysisRows(LocalDb& db, std::string_view start_date,
                                                        std::string_view end_date,
                                                        std::string_view shop_id) {
  std::vector<ItemRecord> items;
  const bool opened =
      ForEachAnalysisRow(db, start_date, end_date, shop_id, [&items](const ItemRecord& item) {
        items.push_back(item);
        return true;
      });
  if (!opened) return std::nullopt;
  return items;
}

}  // namespace qinghe
