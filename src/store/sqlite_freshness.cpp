/*
 * Lists the shop's item ids that IsDueForDetails judges due from each row's tjtime and sxtime, in
 * table order. Also reads an item's stored tjtime.
 */
#include "store/sqlite_store.h"

#include "store/item_freshness.h"
#include "store/local_db.h"
#include "store/result_set.h"

namespace qinghe {

std::vector<std::string> SqliteStore::ItemsDueForDetails(std::string_view shop_id,
                                                         std::string_view day_ago,
                                                         std::string_view week_ago) {
  std::vector<std::string> due;
  ResultSet rows =
      db_.Query("SELECT itemId,tjtime,sxtime FROM dpjk_cp WHERE id=? ORDER BY _ROWID_", {shop_id});
  while (rows.Next()) {
    if (IsDueForDetails(rows.ReadText(2), rows.ReadText(3), day_ago, week_ago)) {
      due.push_back(rows.ReadText(1));
    }
  }
  return due;
}

std::string SqliteStore::ItemStoredTime(std::string_view item_id) {
  ResultSet rows =
      db_.Query("SELECT tjtime FROM dpjk_cp WHERE itemId=? ORDER BY _ROWID_ LIMIT 1", {item_id});
  // An item with no row gives an empty string, and of several rows the lowest row id wins.
  return rows.Next() ? rows.ReadText(1) : std::string();
}

}  // namespace qinghe
