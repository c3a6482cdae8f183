/*
 * Reads and writes the program's own key/value settings. It hands the work to the store engine
 * when the database has one, and otherwise uses the qinghe_settings table in sj.db directly.
 */
#include "store/settings_store.h"

#include "store/local_db.h"
#include "store/store_engine.h"

namespace qinghe {

std::optional<std::string> ReadSetting(LocalDb& db, std::string_view key) {
  if (const auto engine = db.Engine()) return engine->ReadSetting(key);
  ResultSet rows = db.Query("select value from qinghe_settings where key=?", {key});
  // No row, or an invalid query, gives nullopt. A stored NULL value reads as empty text.
  if (!rows.IsValid() || !rows.Next()) return std::nullopt;
  return rows.ReadText(1);
}

bool WriteSetting(LocalDb& db, std::string_view key, std::string_view value) {
  if (const auto engine = db.Engine()) return engine->WriteSetting(key, value);
  // Creating the table on every write lets the first write succeed on a file that never had it.
  if (!db.Execute("create table if not exists qinghe_settings(key TEXT PRIMARY KEY, value TEXT)")) {
    return false;
  }
  return db.Execute("insert or replace into qinghe_settings(key, value) values(?, ?)",
                    {key, value});
}

}  // namespace qinghe
