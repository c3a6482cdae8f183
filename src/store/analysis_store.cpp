#include "store/analysis_store.h"

#include <sqlite3.h>

#include <string>
#include <utility>

#include "base/date_time.h"
#include "store/local_db.h"
#include "store/record_reader.h"
#include "store/store_engine.h"
#include "store/store_file.h"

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
                        const std::function<bool(const ItemRecord&)>& onRow, std::string* error) {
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
  const auto connection = db.Connection();
  if (!connection) return false;
  CachedStatement statement;
  if (shop_id.empty() || shop_id == "0") {
    statement = PrepareBound(*connection,
                             "SELECT * FROM dpjk_cp WHERE time>=? AND time<=? ORDER BY _ROWID_",
                             {lower, upper});
  } else {
    statement = PrepareBound(
        *connection, "SELECT * FROM dpjk_cp WHERE time>=? AND time<=? AND id=? ORDER BY _ROWID_",
        {lower, upper, TrimSpaces(shop_id)});
  }
  sqlite3_stmt* raw = statement.get();
  if (raw == nullptr) return true;  // as before: a statement that does not prepare yields no rows
  ResultSet rows(std::move(statement));
  bool stopped = false;
  while (rows.Next()) {
    if (!onRow(ReadItemRecord(rows))) {
      stopped = true;
      break;
    }
  }
  // A step that failed rather than reached the end (a damaged page) is what the reset reports:
  // a table that cannot be read to its end is a failure, not fewer rows.
  if (const int rc = sqlite3_reset(raw); !stopped && rc != SQLITE_OK) {
    if (error != nullptr) *error = StoreFileName(db) + ": dpjk_cp: " + sqlite3_errstr(rc);
    return false;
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
