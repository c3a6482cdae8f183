/*
 * Reads and writes shop rows in dpjk_dp. Inserts and the edits of sxtime and zdxz go through a
 * TableCursor in a fixed order: Open, then AddNew or Find followed by Edit, then SetField, then
 * Update. The reads query directly and give nullopt when the table is missing. ReadShopList also
 * fails when a step stops on an error before the end.
 */
#include "store/sqlite_store.h"

#include <sqlite3.h>

#include <utility>

#include "store/local_db.h"
#include "store/record_reader.h"
#include "store/store_file.h"
#include "store/table_cursor.h"

namespace qinghe {

namespace {
constexpr std::string_view kShopTable = "dpjk_dp";
}  // namespace

bool SqliteStore::InsertShop(std::string_view name, std::string_view area,
                             std::string_view total_sold, std::string_view id,
                             std::string_view logo, std::string_view now) {
  TableCursor cursor;
  if (!cursor.Open(kShopTable, db_)) return false;
  cursor.AddNew();
  cursor.SetField("name", std::string(name));
  cursor.SetField("area", std::string(area));
  cursor.SetField("totalSold", std::string(total_sold));
  cursor.SetField("id", std::string(id));
  cursor.SetField("logo", std::string(logo));
  cursor.SetField("time", std::string(now));
  // New shops start with zdxz set to this fixed value, the same field that SetShopAutoUpdate
  // changes and ShopAutoUpdate reads.
  cursor.SetField("zdxz", std::string("是"));
  return cursor.Update();
}

MarkShopResult SqliteStore::MarkShopRefreshed(std::string_view shop_id, std::string_view now) {
  TableCursor cursor;
  // The result tells a table that did not open apart from a write that Update reports as failed.
  if (!cursor.Open(kShopTable, db_)) return MarkShopResult::kTableNotOpen;
  cursor.Find("id=?", {shop_id});
  cursor.Edit();
  cursor.SetField("sxtime", std::string(now));
  return cursor.Update() ? MarkShopResult::kMarked : MarkShopResult::kNotWritten;
}

std::optional<std::string> SqliteStore::ShopRefreshTime(std::string_view shop_id,
                                                        std::string_view ten_days_ago) {
  if (!db_.HasTable(kShopTable)) return std::nullopt;
  ResultSet rows =
      db_.Query("SELECT sxtime FROM dpjk_dp WHERE id=? ORDER BY _ROWID_ LIMIT 1", {shop_id});
  // Next's result is not checked, and an sxtime that reads empty falls back to ten_days_ago.
  rows.Next();
  std::string refreshed = rows.ReadText("sxtime");
  if (refreshed.empty()) refreshed = ten_days_ago;
  return refreshed;
}

bool SqliteStore::SetShopAutoUpdate(std::string_view value, std::string_view shop_id) {
  TableCursor cursor;
  if (!cursor.Open(kShopTable, db_)) return false;
  cursor.Find("id=?", {shop_id});
  cursor.Edit();
  cursor.SetField("zdxz", std::string(value));
  return cursor.Update();
}

std::optional<std::string> SqliteStore::ShopAutoUpdate(std::string_view shop_id) {
  if (!db_.HasTable(kShopTable)) return std::nullopt;
  ResultSet rows =
      db_.Query("SELECT zdxz FROM dpjk_dp WHERE id=? ORDER BY _ROWID_ LIMIT 1", {shop_id});
  // Unlike ShopRefreshTime, a shop with no row gives nullopt rather than a default.
  if (!rows.Next()) return std::nullopt;
  return rows.ReadText("zdxz");
}

bool SqliteStore::DeleteShopRecord(std::string_view shop_id) {
  if (!db_.HasTable(kShopTable)) return false;
  return db_.Execute("delete from `dpjk_dp` where id=?", {shop_id});
}

std::optional<std::vector<ShopRecord>> SqliteStore::ReadShopList(std::string* error) {
  if (!db_.HasTable(kShopTable)) return std::nullopt;
  const auto connection = db_.Connection();
  if (!connection) return std::nullopt;
  CachedStatement statement =
      PrepareBound(*connection, "SELECT * FROM dpjk_dp ORDER BY _ROWID_", {});
  sqlite3_stmt* raw = statement.get();
  // A statement that does not prepare is a failure here, whereas ForEachItemInRange treats it as
  // no rows.
  if (raw == nullptr) return std::nullopt;
  ResultSet rows(std::move(statement));
  std::vector<ShopRecord> shops;
  while (rows.Next()) shops.push_back(ReadShopRecord(rows));
  // A step that failed rather than reached the end (a damaged page) is what the reset reports:
  // rows up to a damaged page are not the shop list.
  if (const int rc = sqlite3_reset(raw); rc != SQLITE_OK) {
    // Rows read before the failing step are dropped. When error is given, it receives the store
    // file name, the table and SQLite's message.
    if (error != nullptr) *error = StoreFileName(db_) + ": dpjk_dp: " + sqlite3_errstr(rc);
    return std::nullopt;
  }
  return shops;
}

}  // namespace qinghe
