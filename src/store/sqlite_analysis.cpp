#include "store/sqlite_store.h"

#include <sqlite3.h>

#include <utility>

#include "store/local_db.h"
#include "store/record_reader.h"
#include "store/store_file.h"

namespace qinghe {

bool SqliteStore::ForEachItemInRange(std::string_view lower, std::string_view upper,
                                     std::string_view shop_id,
                                     const std::function<bool(const ItemRecord&)>& on_row,
                                     std::string* error) {
  if (!db_.HasTable("dpjk_cp")) return false;
  // Ordered by row id: table order, as an unordered scan would give, even when SQLite walks one
  // of the time indexes to find the rows.
  const auto connection = db_.Connection();
  if (!connection) return false;
  CachedStatement statement;
  if (shop_id.empty()) {
    statement = PrepareBound(*connection,
                             "SELECT * FROM dpjk_cp WHERE time>=? AND time<=? ORDER BY _ROWID_",
                             {lower, upper});
  } else {
    statement = PrepareBound(
        *connection, "SELECT * FROM dpjk_cp WHERE time>=? AND time<=? AND id=? ORDER BY _ROWID_",
        {lower, upper, shop_id});
  }
  sqlite3_stmt* raw = statement.get();
  if (raw == nullptr) return true;  // a statement that does not prepare yields no rows
  ResultSet rows(std::move(statement));
  bool stopped = false;
  while (rows.Next()) {
    if (!on_row(ReadItemRecord(rows))) {
      stopped = true;
      break;
    }
  }
  // A step that failed rather than reached the end (a damaged page) is what the reset reports:
  // a table that cannot be read to its end is a failure, not fewer rows.
  if (const int rc = sqlite3_reset(raw); !stopped && rc != SQLITE_OK) {
    if (error != nullptr) *error = StoreFileName(db_) + ": dpjk_cp: " + sqlite3_errstr(rc);
    return false;
  }
  return true;
}

}  // namespace qinghe
