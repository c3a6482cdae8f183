/*
 * Runs the dpjk_dp shop routines. Each one first hands the work to the store engine when the
 * database has one, and otherwise works on sj.db. On sj.db, writes go through a TableCursor in the
 * order Open, then AddNew or Find and Edit, then SetField, then Update. Reads and deletes use SQL
 * on _ROWID_ order, so "first shop" means the lowest row id. ReadShopList steps a raw statement
 * and then checks its reset code, so that a read that stopped on an error is not taken for the
 * whole list.
 */
#include "store/shop_store.h"

#include <sqlite3.h>

#include <utility>

#include "store/local_db.h"
#include "store/record_reader.h"
#include "store/shop_reads.h"
#include "store/store_file.h"
#include "store/table_cursor.h"

namespace qinghe {

namespace {
constexpr std::string_view kShopTable = "dpjk_dp";
// Returned by ShopRefreshTime when dpjk_dp is missing. Callers read it as the earliest date.
constexpr std::string_view kEarliest = "假";
}  // namespace

bool InsertShop(LocalDb& db, std::string_view name, std::string_view area,
                std::string_view total_sold, std::string_view id, std::string_view logo,
                std::string_view now) {
  if (const auto engine = db.Engine()) {
    // The engine gets zdxz "是" and an empty refreshed_at, the same as the cursor path, which never
    // sets sxtime.
    return engine->InsertShop(ShopRecord{std::string(name), std::string(area),
                                         std::string(total_sold), std::string(id),
                                         std::string(logo), std::string(now), "是", ""});
  }
  TableCursor cursor;
  if (!cursor.Open(kShopTable, db)) return false;
  // AddNew must come after Open and before the SetField calls. Update then writes the new row.
  cursor.AddNew();
  cursor.SetField("name", std::string(name));
  cursor.SetField("area", std::string(area));
  cursor.SetField("totalSold", std::string(total_sold));
  cursor.SetField("id", std::string(id));
  cursor.SetField("logo", std::string(logo));
  cursor.SetField("time", std::string(now));
  cursor.SetField("zdxz", std::string("是"));
  return cursor.Update();
}

MarkShopResult MarkShopRefreshed(LocalDb& db, std::string_view shop_id, std::string_view now) {
  if (const auto engine = db.Engine()) return engine->MarkShopRefreshed(shop_id, now);
  TableCursor cursor;
  if (!cursor.Open(kShopTable, db)) return MarkShopResult::kTableNotOpen;
  // Find's result is not checked. The outcome is taken from Update alone.
  cursor.Find("id=?", {shop_id});
  cursor.Edit();
  cursor.SetField("sxtime", std::string(now));
  return cursor.Update() ? MarkShopResult::kMarked : MarkShopResult::kNotWritten;
}

std::string ShopRefreshTime(LocalDb& db, std::string_view shop_id, std::string_view ten_days_ago) {
  if (const auto engine = db.Engine()) return engine->ShopRefreshTime(shop_id, ten_days_ago);
  if (!db.HasTable(kShopTable)) return std::string(kEarliest);
  ResultSet rows =
      db.Query("SELECT sxtime FROM dpjk_dp WHERE id=? ORDER BY _ROWID_ LIMIT 1", {shop_id});
  // Next's result is ignored. With no row, or with sxtime NULL, ReadText gives empty text, so
  // ten_days_ago is returned.
  rows.Next();
  std::string refreshed = rows.ReadText("sxtime");
  if (refreshed.empty()) refreshed = ten_days_ago;
  return refreshed;
}

bool SetShopAutoUpdate(LocalDb& db, std::string_view value, std::string_view shop_id) {
  if (const auto engine = db.Engine()) return engine->SetShopAutoUpdate(value, shop_id);
  TableCursor cursor;
  if (!cursor.Open(kShopTable, db)) return false;
  cursor.Find("id=?", {shop_id});
  cursor.Edit();
  cursor.SetField("zdxz", std::string(value));
  return cursor.Update();
}

std::optional<std::string> ShopAutoUpdate(LocalDb& db, std::string_view shop_id) {
  // On an engine, the first match in ListShops order is used, and there is no per-id query.
  if (db.Engine()) {
    const std::optional<std::vector<ShopRecord>> shops = ListShops(db);
    if (!shops) return std::nullopt;
    for (const ShopRecord& shop : *shops) {
      if (shop.id == shop_id) return shop.auto_update;
    }
    return std::nullopt;
  }
  if (!db.HasTable(kShopTable)) return std::nullopt;
  ResultSet rows =
      db.Query("SELECT zdxz FROM dpjk_dp WHERE id=? ORDER BY _ROWID_ LIMIT 1", {shop_id});
  // No matching row gives nullopt. A NULL zdxz gives empty text.
  if (!rows.Next()) return std::nullopt;
  return rows.ReadText("zdxz");
}

bool DeleteShopRecord(LocalDb& db, std::string_view shop_id) {
  if (const auto engine = db.Engine()) return engine->DeleteShopRecord(shop_id);
  if (!db.HasTable(kShopTable)) return false;
  // Every row with that id is removed, and its dpjk_cp items are not touched.
  return db.Execute("delete from `dpjk_dp` where id=?", {shop_id});
}

std::optional<std::vector<ShopRecord>> ListShops(LocalDb& db) {
  // ReadShopList's error text is dropped here, so a damaged table and a missing one both give
  // nullopt.
  return ReadShopList(db, nullptr);
}

std::optional<std::vector<ShopRecord>> ReadShopList(LocalDb& db, std::string* error) {
  if (const auto engine = db.Engine()) return engine->ListShops();
  if (!db.HasTable(kShopTable)) return std::nullopt;
  const auto connection = db.Connection();
  if (!connection) return std::nullopt;
  CachedStatement statement =
      PrepareBound(*connection, "SELECT * FROM dpjk_dp ORDER BY _ROWID_", {});
  // Keeps the raw handle, because the statement is moved into the ResultSet below and the reset
  // after the loop still needs it.
  sqlite3_stmt* raw = statement.get();
  if (raw == nullptr) return std::nullopt;
  ResultSet rows(std::move(statement));
  std::vector<ShopRecord> shops;
  while (rows.Next()) shops.push_back(ReadShopRecord(rows));
  // A step that failed rather than reached the end (a damaged page) is what the reset reports:
  // rows up to a damaged page are not the shop list.
  if (const int rc = sqlite3_reset(raw); rc != SQLITE_OK) {
    // The text reads as "<store file>: dpjk_dp: <SQLite reason>", and the rows read so far are
    // thrown away.
    if (error != nullptr) *error = StoreFileName(db) + ": dpjk_dp: " + sqlite3_errstr(rc);
    return std::nullopt;
  }
  return shops;
}

}  // namespace qinghe
