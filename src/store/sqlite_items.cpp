#include "store/sqlite_store.h"

#include <sqlite3.h>

#include <initializer_list>

#include "base/date_time.h"
#include "store/item_history_store.h"
#include "store/local_db.h"
#include "store/record_reader.h"
#include "store/table_cursor.h"
#include "store/write_transaction.h"

namespace qinghe {

namespace {
constexpr std::string_view kItemTable = "dpjk_cp";

// The two writes of every walked item, as one statement each: the same INSERT a cursor builds
// for these columns, and the search of the lowest row with the item id folded into the UPDATE
// of that row. RETURNING yields a row only when one was written.
constexpr std::string_view kInsertItem =
    "INSERT INTO \"dpjk_cp\" (\"itemId\",\"itemPic\",\"name\",\"id\",\"title\",\"time\","
    "\"sjtime\",\"price\",\"tjtime\") VALUES (?,?,?,?,?,?,?,?,?)";
constexpr std::string_view kStoreDetails =
    "UPDATE \"dpjk_cp\" SET \"priceText\"=?,\"vagueSellCount\"=?,\"totalCount\"=?,"
    "\"favcount\"=?,\"sxtime\"=? WHERE _ROWID_=(SELECT _ROWID_ FROM \"dpjk_cp\" WHERE "
    "\"itemId\"=? ORDER BY _ROWID_ LIMIT 1) RETURNING 1";

enum class Written { kNotPrepared, kNo, kYes };

// Runs one write on the connection. kNotPrepared when the connection is closed or the text does
// not prepare (a table without one of the columns): the caller then takes the cursor's way,
// which writes the columns the table has. `needs_row`: success also requires a returned row.
Written WriteOnce(LocalDb& db, std::string_view sql, bool needs_row,
                  std::initializer_list<std::string_view> values) {
  const auto connection = db.Connection();
  if (!connection) return Written::kNotPrepared;
  CachedStatement statement = PrepareBound(*connection, sql, values);
  if (!statement) return Written::kNotPrepared;
  bool returned = false;
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) returned = true;
  return rc == SQLITE_DONE && (returned || !needs_row) ? Written::kYes : Written::kNo;
}

}  // namespace

// The reads need no cursor as a guard: when the table cannot be opened their statement does not
// prepare either, and the result set is invalid.
bool SqliteStore::ItemExists(std::string_view item_id) {
  ResultSet rows = db_.Query("SELECT EXISTS(SELECT 1 FROM dpjk_cp WHERE itemId=?)", {item_id});
  return rows.Next() && rows.ReadText(1) == "1";
}

bool SqliteStore::InsertItem(const ItemRecord& item) {
  const Written direct =
      WriteOnce(db_, kInsertItem, false,
                {item.item_id, item.picture_url, item.shop_name, item.seller_id, item.title,
                 item.listed_at, item.listed_date, item.price, item.stored_at});
  if (direct != Written::kNotPrepared) return direct == Written::kYes || ItemExists(item.item_id);

  TableCursor cursor;
  if (!cursor.Open(kItemTable, db_)) return false;
  cursor.AddNew();
  cursor.SetField("itemId", item.item_id);
  cursor.SetField("itemPic", item.picture_url);
  cursor.SetField("name", item.shop_name);
  cursor.SetField("id", item.seller_id);
  cursor.SetField("title", item.title);
  cursor.SetField("time", item.listed_at);
  cursor.SetField("sjtime", item.listed_date);
  cursor.SetField("price", item.price);
  cursor.SetField("tjtime", item.stored_at);
  return cursor.Update() || ItemExists(item.item_id);
}

std::optional<std::string> SqliteStore::ItemRefreshTime(std::string_view item_id,
                                                        std::string_view ten_days_ago) {
  ResultSet rows =
      db_.Query("SELECT sxtime FROM dpjk_cp WHERE itemId=? ORDER BY _ROWID_ LIMIT 1", {item_id});
  if (!rows.IsValid()) {
    // Only a table that cannot be opened is a failure; a table that opens but does not answer
    // the query reads as never refreshed.
    if (!db_.HasTable(kItemTable)) return std::nullopt;
    return std::string(ten_days_ago);
  }
  rows.Next();
  std::string refreshed = rows.ReadText("sxtime");
  if (refreshed.empty()) refreshed = ten_days_ago;
  return refreshed;
}

namespace {

// The details write alone: one UPDATE, or the cursor's way on a table that lacks a column.
bool WriteItemDetails(LocalDb& db, std::string_view item_id, std::string_view price_text,
                      std::string_view vague_sell_count, std::string_view total_count,
                      std::string_view favcount, std::string_view now) {
  const Written direct = WriteOnce(
      db, kStoreDetails, true, {price_text, vague_sell_count, total_count, favcount, now, item_id});
  if (direct != Written::kNotPrepared) return direct == Written::kYes;

  TableCursor cursor;
  if (!cursor.Open(kItemTable, db)) return false;
  cursor.Find("itemId=?", {item_id});
  cursor.Edit();
  cursor.SetField("priceText", std::string(price_text));
  cursor.SetField("vagueSellCount", std::string(vague_sell_count));
  cursor.SetField("totalCount", std::string(total_count));
  cursor.SetField("favcount", std::string(favcount));
  cursor.SetField("sxtime", std::string(now));
  return cursor.Update();
}

}  // namespace

bool SqliteStore::StoreItemDetails(std::string_view item_id, std::string_view price_text,
                                   std::string_view vague_sell_count, std::string_view total_count,
                                   std::string_view favcount, std::string_view now) {
  // The details and their history row land together or not at all.
  WriteTransaction transaction(db_);
  if (!transaction.Begun()) return false;
  if (!WriteItemDetails(db_, item_id, price_text, vague_sell_count, total_count, favcount, now)) {
    // Nothing was written: ending the transaction either way leaves the store as it was.
    transaction.Commit();
    return false;
  }
  return AppendItemReading(
             ReadingOfDetails(item_id, price_text, vague_sell_count, total_count, favcount, now)) &&
         transaction.Commit();
}

std::optional<ItemRecord> SqliteStore::FindItem(std::string_view item_id) {
  ResultSet rows =
      db_.Query("SELECT * FROM dpjk_cp WHERE itemId=? ORDER BY _ROWID_ LIMIT 1", {item_id});
  if (!rows.Next()) return std::nullopt;
  return ReadItemRecord(rows);
}

}  // namespace qinghe
