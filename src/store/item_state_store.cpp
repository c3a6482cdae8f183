/*
 * Marks and reads items gone from the marketplace. Each call goes to the store engine when the
 * database has one, otherwise to SQL on qinghe_item_state in sj.db, where MarkItemGone also
 * appends the history's gone reading.
 */
#include "store/item_state_store.h"

#include "store/item_history_store.h"
#include "store/local_db.h"
#include "store/store_engine.h"
#include "store/write_transaction.h"

namespace qinghe {
namespace {

constexpr std::string_view kStateTable = "qinghe_item_state";

constexpr std::string_view kCreateTable =
    "create table if not exists qinghe_item_state(itemId TEXT PRIMARY KEY, gone INTEGER NOT NULL "
    "DEFAULT 0, gone_time TEXT, reason TEXT)";

}  // namespace

bool MarkItemGone(LocalDb& db, std::string_view item_id, std::string_view reason,
                  std::string_view now) {
  if (const auto engine = db.Engine()) return engine->MarkItemGone(item_id, reason, now);
  // The table is created before the transaction begins, so it stays even when the mark that
  // follows fails.
  if (!db.Execute(kCreateTable)) return false;
  // The mark and the history's last reading land together.
  WriteTransaction transaction(db);
  // The chain stops at the first false, so a failed insert never appends a reading, and Commit is
  // reached only when both writes succeeded.
  return transaction.Begun() &&
         db.Execute(
             "insert or replace into qinghe_item_state(itemId, gone, gone_time, reason) values(?, "
             "1, ?, ?)",
             {item_id, now, reason}) &&
         AppendGoneReading(db, item_id, now) && transaction.Commit();
}

bool IsItemGone(LocalDb& db, std::string_view item_id) {
  if (const auto engine = db.Engine()) return engine->IsItemGone(item_id);
  // Without the table the query could not be prepared; no table means no item has been marked gone
  // yet.
  if (!db.HasTable(kStateTable)) return false;
  ResultSet rows = db.Query("select 1 from qinghe_item_state where itemId=? and gone=1", {item_id});
  return rows.IsValid() && rows.Next();
}

std::unordered_set<std::string> GoneItemIds(LocalDb& db) {
  if (const auto engine = db.Engine()) return engine->GoneItemIds();
  std::unordered_set<std::string> ids;
  if (!db.HasTable(kStateTable)) return ids;
  ResultSet rows = db.Query("select itemId from qinghe_item_state where gone=1");
  while (rows.IsValid() && rows.Next()) ids.insert(rows.ReadText(1));
  return ids;
}

}  // namespace qinghe
