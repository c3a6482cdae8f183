/*
 * Records and reads which items belong to a shop's baseline. Each call goes to the store engine
 * when the database has one, otherwise to SQL on the table qinghe_item_baseline in sj.db, which
 * the first mark creates.
 */
#include "store/item_baseline_store.h"

#include "store/local_db.h"
#include "store/result_set.h"
#include "store/store_engine.h"

namespace qinghe {
namespace {

constexpr std::string_view kBaselineTable = "qinghe_item_baseline";

constexpr std::string_view kCreateTable =
    "create table if not exists qinghe_item_baseline(itemId TEXT PRIMARY KEY, shopId TEXT, "
    "time TEXT)";

}  // namespace

bool MarkBaselineItem(LocalDb& db, std::string_view item_id, std::string_view shop_id,
                      std::string_view now) {
  // insert or replace keeps one row per item: marking an item again moves it to the newer shop id
  // and time.
  if (const auto engine = db.Engine()) return engine->MarkBaselineItem(item_id, shop_id, now);
  return db.Execute(kCreateTable) &&
         db.Execute(
             "insert or replace into qinghe_item_baseline(itemId, shopId, time) "
             "values(?, ?, ?)",
             {item_id, shop_id, now});
}

bool IsBaselineItem(LocalDb& db, std::string_view item_id) {
  if (const auto engine = db.Engine()) return engine->IsBaselineItem(item_id);
  // Until the first mark the table is absent and preparing the query would fail, so a missing
  // table means no baseline item.
  if (!db.HasTable(kBaselineTable)) return false;
  ResultSet rows = db.Query("select 1 from qinghe_item_baseline where itemId=?", {item_id});
  return rows.IsValid() && rows.Next();
}

std::unordered_set<std::string> BaselineItemIds(LocalDb& db) {
  if (const auto engine = db.Engine()) return engine->BaselineItemIds();
  std::unordered_set<std::string> ids;
  if (!db.HasTable(kBaselineTable)) return ids;
  ResultSet rows = db.Query("select itemId from qinghe_item_baseline");
  while (rows.IsValid() && rows.Next()) ids.insert(rows.ReadText(1));
  return ids;
}

}  // namespace qinghe
