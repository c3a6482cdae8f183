/*
 * Marks items gone in qinghe_item_state with a time and reason, and answers which items are gone.
 * A mark writes the state row and then appends a gone reading to the item's history in one write
 * transaction, committed only when both writes succeed. The reads treat a missing table as no item
 * being gone.
 */
#include "store/sqlite_store.h"

#include "store/item_history_store.h"
#include "store/local_db.h"
#include "store/write_transaction.h"

namespace qinghe {
namespace {

constexpr std::string_view kStateTable = "qinghe_item_state";

constexpr std::string_view kCreateTable =
    "create table if not exists qinghe_item_state(itemId TEXT PRIMARY KEY, gone INTEGER NOT NULL "
    "DEFAULT 0, gone_time TEXT, reason TEXT)";

}  // namespace

bool SqliteStore::MarkItemGone(std::string_view item_id, std::string_view reason,
                               std::string_view now) {
  // The table is created before the transaction begins, so it stays even when the mark itself
  // fails.
  if (!db_.Execute(kCreateTable)) return false;
  // The mark and the history's last reading land together.
  WriteTransaction transaction(db_);
  // Insert or replace leaves one state row per item, and marking again overwrites the time and
  // reason.
  return transaction.Begun() &&
         db_.Execute(
             "insert or replace into qinghe_item_state(itemId, gone, gone_time, reason) values(?, "
             "1, ?, ?)",
             {item_id, now, reason}) &&
         AppendGoneReading(item_id, now) && transaction.Commit();
}

bool SqliteStore::IsItemGone(std::string_view item_id) {
  if (!db_.HasTable(kStateTable)) return false;
  ResultSet rows =
      db_.Query("select 1 from qinghe_item_state where itemId=? and gone=1", {item_id});
  return rows.IsValid() && rows.Next();
}

std::unordered_set<std::string> SqliteStore::GoneItemIds() {
  std::unordered_set<std::string> ids;
  if (!db_.HasTable(kStateTable)) return ids;
  ResultSet rows = db_.Query("select itemId from qinghe_item_state where gone=1");
  while (rows.IsValid() && rows.Next()) ids.insert(rows.ReadText(1));
  return ids;
}

}  // namespace qinghe
