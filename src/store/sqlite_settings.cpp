/*
 * Keeps string settings as key-value rows in qinghe_settings. A read gives nullopt for an absent
 * key or a query that does not run. A write creates the table on demand and replaces any earlier
 * value for the key.
 */
#include "store/sqlite_store.h"

#include "store/local_db.h"

namespace qinghe {

std::optional<std::string> SqliteStore::ReadSetting(std::string_view key) {
  ResultSet rows = db_.Query("select value from qinghe_settings where key=?", {key});
  if (!rows.IsValid() || !rows.Next()) return std::nullopt;
  return rows.ReadText(1);
}

bool SqliteStore::WriteSetting(std::string_view key, std::string_view value) {
  if (!db_.Execute(
          "create table if not exists qinghe_settings(key TEXT PRIMARY KEY, value TEXT)")) {
    return false;
  }
  return db_.Execute("insert or replace into qinghe_settings(key, value) values(?, ?)",
                     {key, value});
}

}  // namespace qinghe
