#include "store/item_store.h"

#include <sqlite3.h>

#include <initializer_list>

#include "base/date_time.h"
#include "store/item_history_store.h"
#include "store/local_db.h"
#include "store/record_reader.h"
#include "store/store_engine.h"
#include "store/table_cursor.h"
#include "store/write_transaction.h"

namespace qinghe {

namespace {
constexpr std::string_view kItemTable = "dpjk_cp";
constexpr std::string_view kEarliest = "假";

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
bool ItemExists(LocalDb& db, std::string_view item_id) {
  if (const auto engine = db.Engine()) return engine->ItemExists(item_id);
  ResultSet rows = db.Query("SELECT EXISTS(SELECT 1 FROM dpjk_cp WHERE itemId=?)", {item_id});
  return rows.Next() && rows.ReadText(1) == "1";
}

bool InsertNewItem(LocalDb& db, std::string_view item_id, std::string_view picture,
                   std::string_view shop_name, std::string_view shop_id, std::string_view title,
                   std::string_view time, std::string_view price, std::string_view now) {
  const std::string itemPic = "http:" + std::string(picture);
  const std::string sjtime = DatePartOf(time).value_or(std::string());
  if (const auto engine = db.Engine()) {
    ItemRecord item;
    item.item_id = item_id;
    item.picture_url = itemPic;
    item.shop_name = shop_name;
    item.seller_id = shop_id;
    item.title = title;
    item.listed_at = time;
    item.listed_date = sjtime;
    item.price = price;
    item.stored_at = now;
    // Another run may have stored the same item since this one looked: it is stored either way.
    return engine->InsertItem(item) || engine->ItemExists(item_id);
  }
  const Written direct =
      WriteOnce(db, kInsertItem, false,
                {item_id, itemPic, shop_name, shop_id, title, time, sjtime, price, now});
  if (direct != Written::kNotPrepared) return direct == Written::kYes || ItemExists(db, item_id);

  TableCursor cursor;
  if (!cursor.Open(kItemTable, db)) return false;
  cursor.AddNew();
  cursor.SetField("itemId", std::string(item_id));
  cursor.SetField("itemPic", itemPic);
  cursor.SetField("name", std::string(shop_name));
  cursor.SetField("id", std::string(shop_id));
  cursor.SetField("title", std::string(title));
  cursor.SetField("time", std::string(time));
  cursor.SetField("sjtime", sjtime);
  cursor.SetField("price", std::string(price));
  cursor.SetField("tjtime", std::string(now));
  return cursor.Update() || ItemExists(db, item_id);
}

std::string ItemRefreshTime(LocalDb& db, std::string_view item_id, std::string_view ten_days_ago) {
  if (const auto engine = db.Engine()) return engine->ItemRefreshTime(item_id, ten_days_ago);
  ResultSet rows =
      db.Query("SELECT sxtime FROM dpjk_cp WHERE itemId=? ORDER BY _ROWID_ LIMIT 1", {item_id});
  if (!rows.IsValid()) {
    // Only a table that cannot be opened means "earliest"; a table that opens but does not
    // answer the query reads as never refreshed.
    return db.HasTable(kItemTable) ? std::string(ten_days_ago) : std::string(kEarliest);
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
  if (const auto engine = db.Engine()) {
    return engine->StoreItemDetails(item_id, price_text, vague_sell_count, total_count, favcount,
                                    now);
  }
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

bool StoreItemDetails(LocalDb& db, std::string_view item_id, std::string_view price_text,
                      std::string_view vague_sell_count, std::string_view total_count,
                      std::string_view favcount, std::string_view now) {
  // A server store writes the history row in its own transaction.
  if (db.Engine()) {
    return WriteItemDetails(db, item_id, price_text, vague_sell_count, total_count, favcount, now);
  }
  // The details and their history row land together or not at all.
  WriteTransaction transaction(db);
  if (!transaction.Begun()) return false;
  if (!WriteItemDetails(db, item_id, price_text, vague_sell_count, total_count, favcount, now)) {
    // Nothing was written: ending the transaction either way leaves the store as it was.
    transaction.Commit();
    return false;
  }
  return AppendItemReading(db, ReadingOfDetails(item_id, price_text, vague_sell_count, total_count,
                                                favcount, now)) &&
         transaction.Commit();
}

std::optional<ItemRecord> FindItem(LocalDb& db, std::string_view item_id) {
  if (const auto engine = db.Engine()) return engine->FindItem(item_id);
  ResultSet rows =
      db.Query("SELECT * FROM dpjk_cp WHERE itemId=? ORDER BY _ROWID_ LIMIT 1", {item_id});
  if (!rows.Next()) return std::nullopt;
  return ReadItemRecord(rows);
}

}  // namespace qinghe
