#include "store/sqlite_store.h"

#include <sqlite3.h>

#include <algorithm>

#include "store/item_history_store.h"
#include "store/local_db.h"
#include "store/statement_columns.h"
#include "store/write_transaction.h"

namespace qinghe {
namespace {

// A plain rowid table, so sj.db stays readable by every SQLite from 3.7 on (a WITHOUT ROWID
// table needs 3.8.2; an older reader refuses the whole file).
constexpr std::string_view kHistoryColumns =
    "(itemId TEXT NOT NULL, time TEXT NOT NULL, priceText TEXT, salesText TEXT, sales REAL, "
    "reviews INTEGER, favs INTEGER, gone INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(itemId, time))";

std::string CreateTableText() {
  return "CREATE TABLE IF NOT EXISTS qinghe_item_history" + std::string(kHistoryColumns);
}

// Files written by an earlier version hold the history as a WITHOUT ROWID table: it is copied
// into a plain table of the same columns and key, in one transaction, under the same name.
constexpr std::string_view kFormerTable =
    "SELECT 1 FROM sqlite_master WHERE type='table' AND name='qinghe_item_history' AND "
    "upper(sql) LIKE '%WITHOUT ROWID%'";

std::string RebuildTableText() {
  return "CREATE TABLE qinghe_item_history_rebuilt" + std::string(kHistoryColumns) +
         ";"
         "INSERT INTO qinghe_item_history_rebuilt(itemId,time,priceText,salesText,sales,reviews,"
         "favs,gone) SELECT itemId,time,priceText,salesText,sales,reviews,favs,gone FROM "
         "qinghe_item_history;"
         "DROP TABLE qinghe_item_history;"
         "ALTER TABLE qinghe_item_history_rebuilt RENAME TO qinghe_item_history;";
}

// One statement: the row goes in only when the item's newest row differs from it.
constexpr std::string_view kAppendChanged =
    "INSERT OR REPLACE INTO qinghe_item_history(itemId,time,priceText,salesText,sales,reviews,"
    "favs,gone) SELECT ?1,?2,?3,?4,?5,?6,?7,?8 WHERE NOT EXISTS(SELECT 1 FROM (SELECT priceText,"
    "salesText,reviews,favs,gone FROM qinghe_item_history WHERE itemId=?1 ORDER BY time DESC "
    "LIMIT 1) AS newest WHERE newest.priceText IS ?3 AND newest.salesText IS ?4 AND "
    "newest.reviews IS ?6 AND newest.favs IS ?7 AND newest.gone=?8)";

constexpr std::string_view kItemHistory =
    "SELECT itemId,time,priceText,salesText,sales,reviews,favs,gone FROM qinghe_item_history "
    "WHERE itemId=? ORDER BY time";

constexpr std::string_view kNewestReading =
    "SELECT itemId,time,priceText,salesText,sales,reviews,favs,gone FROM qinghe_item_history "
    "WHERE itemId=? ORDER BY time DESC LIMIT 1";

void BindText(sqlite3_stmt* statement, int index, std::string_view text) {
  sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

ItemReading ReadRow(sqlite3_stmt* statement) {
  ItemReading reading;
  reading.item_id = ColumnText(statement, 0);
  reading.time = ColumnText(statement, 1);
  reading.price_text = ColumnText(statement, 2);
  reading.sales_text = ColumnText(statement, 3);
  reading.sales = ColumnDouble(statement, 4);
  reading.reviews = ColumnInt(statement, 5);
  reading.favs = ColumnInt(statement, 6);
  reading.gone = sqlite3_column_int(statement, 7) != 0;
  return reading;
}

// The readings a statement on the item yields, in its order.
std::vector<ItemReading> Readings(LocalDb& db, std::string_view sql, std::string_view item_id) {
  std::vector<ItemReading> readings;
  const auto connection = db.Connection();
  if (!connection) return readings;
  CachedStatement statement = connection->Checkout(sql);
  if (!statement) return readings;
  BindText(statement.get(), 1, item_id);
  while (sqlite3_step(statement.get()) == SQLITE_ROW) readings.push_back(ReadRow(statement.get()));
  return readings;
}

bool StepAppend(LocalDb& db, const ItemReading& reading) {
  const auto connection = db.Connection();
  if (!connection) return false;
  CachedStatement statement = connection->Checkout(kAppendChanged);
  if (!statement) return false;
  sqlite3_stmt* s = statement.get();
  BindText(s, 1, reading.item_id);
  BindText(s, 2, reading.time);
  BindText(s, 3, reading.price_text);
  BindText(s, 4, reading.sales_text);
  if (reading.sales) sqlite3_bind_double(s, 5, *reading.sales);
  if (reading.reviews) sqlite3_bind_int64(s, 6, *reading.reviews);
  if (reading.favs) sqlite3_bind_int64(s, 7, *reading.favs);
  sqlite3_bind_int(s, 8, reading.gone ? 1 : 0);
  return sqlite3_step(s) == SQLITE_DONE;
}

}  // namespace

bool SqliteStore::EnsureItemHistoryTable() {
  bool former = false;
  {
    ResultSet rows = db_.Query(kFormerTable);
    former = rows.Next();
  }
  if (former) {
    WriteTransaction transaction(db_);
    if (!transaction.Begun() || !db_.Execute(RebuildTableText()) || !transaction.Commit())
      return false;
  }
  return db_.Execute(CreateTableText());
}

bool SqliteStore::AppendItemReading(const ItemReading& reading) {
  if (StepAppend(db_, reading)) return true;
  // The statement does not prepare on a file that has no history table yet.
  return EnsureItemHistoryTable() && StepAppend(db_, reading);
}

bool SqliteStore::AppendGoneReading(std::string_view item_id, std::string_view time) {
  std::vector<ItemReading> newest = Readings(db_, kNewestReading, item_id);
  const std::optional<ItemReading> last =
      newest.empty() ? std::nullopt : std::optional<ItemReading>(std::move(newest.front()));
  return AppendItemReading(
      GoneReading(item_id, time, last, last ? std::nullopt : FindItem(item_id)));
}

std::vector<ItemReading> SqliteStore::ItemHistory(std::string_view item_id) {
  return Readings(db_, kItemHistory, item_id);
}

}  // namespace qinghe
