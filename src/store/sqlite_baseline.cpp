/*
 * Records items as baseline in qinghe_item_baseline, one row per item id with its shop id and
 * time, and answers whether one item or which items are baseline. Marking creates the table when
 * needed, while both reads give false or an empty set when the table does not exist yet.
 */
#include "store/sqlite_store.h"

#include "store/local_db.h"
#include "store/result_set.h"

namespace qinghe {
namespace {

constexpr std::string_view kBaselineTable = "qinghe_item_baseline";

constexpr std::string_view kCreateTable =
    "create table if not exists qinghe_item_baseline(itemId TEXT PRIMARY KEY, shopId TEXT, "
    "time TEXT)";

}  // namespace

bool SqliteStore::MarkBaselineItem(std::string_view item_id, std::string_view shop_id,
                                   std::string_view now) {
  // Insert or replace keeps one row per item id, so marking an item again overwrites its shopId
  // and time.
  return db_.Execute(kCreateTable) &&
         db_.Execute(
             "insert or replace into qinghe_item_baseline(itemId, shopId, time) "
             "values(?, ?, ?)",
             {item_id, shop_id, now});
}

bool SqliteStore::IsBaselineItem(std::string_view item_id) {
  if (!db_.HasTable(kBaselineTable)) return false;
  ResultSet rows = db_.Query("select 1 from qinghe_item_baseline where itemId=?", {item_id});
  return rows.IsValid() && rows.Next();
}

std::unordered_set<std::string> SqliteStore::BaselineItemIds() {
  std::unordered_set<std::string> ids;
  if (!db_.HasTable(kBaselineTable)) return ids;
  // ReadText counts columns from 1, so column 1 is itemId.
  ResultSet rows = db_.Query("select itemId from qinghe_item_baseline");
  while (rows.IsValid() && rows.Next()) ids.insert(rows.ReadText(1));
  return ids;
}

}  // namespace qinghe
