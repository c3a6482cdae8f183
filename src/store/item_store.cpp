#include "store/item_store.h"

#include "store/date_text.h"
#include "store/local_db.h"
#include "store/record_reader.h"
#include "store/table_cursor.h"

namespace qinghe {

namespace {
constexpr std::string_view kItemTable = "dpjk_cp";
constexpr std::string_view kEarliest = "假";
}  // namespace

// The reads need no cursor as a guard: when the table cannot be opened their statement does not
// prepare either, and the result set is invalid.
bool ItemExists(LocalDb& db, std::string_view itemId) {
  ResultSet rows = db.Query("SELECT EXISTS(SELECT 1 FROM dpjk_cp WHERE itemId=?)", {itemId});
  return rows.Next() && rows.ReadText(1) == "1";
}

bool InsertNewItem(LocalDb& db, std::string_view itemId, std::string_view picture,
                   std::string_view shopName, std::string_view shopId, std::string_view title,
                   std::string_view time, std::string_view price, std::string_view now) {
  TableCursor cursor;
  if (!cursor.Open(kItemTable, db)) return false;
  cursor.AddNew();
  cursor.SetField("itemId", std::string(itemId));
  cursor.SetField("itemPic", "http:" + std::string(picture));
  cursor.SetField("name", std::string(shopName));
  cursor.SetField("id", std::string(shopId));
  cursor.SetField("title", std::string(title));
  cursor.SetField("time", std::string(time));
  cursor.SetField("sjtime", DatePartOf(time).value_or(std::string()));
  cursor.SetField("price", std::string(price));
  cursor.SetField("tjtime", std::string(now));
  return cursor.Update();
}

std::string ItemRefreshTime(LocalDb& db, std::string_view itemId, std::string_view tenDaysAgo) {
  ResultSet rows =
      db.Query("SELECT sxtime FROM dpjk_cp WHERE itemId=? ORDER BY _ROWID_ LIMIT 1", {itemId});
  if (!rows.IsValid()) {
    // Only a table that cannot be opened means "earliest"; a table that opens but does not
    // answer the query reads as never refreshed.
    TableCursor guard;
    return guard.Open(kItemTable, db) ? std::string(tenDaysAgo) : std::string(kEarliest);
  }
  rows.Next();
  std::string refreshed = rows.ReadText("sxtime");
  if (refreshed.empty()) refreshed = tenDaysAgo;
  return refreshed;
}

bool StoreItemDetails(LocalDb& db, std::string_view itemId, std::string_view priceText,
                      std::string_view vagueSellCount, std::string_view totalCount,
                      std::string_view favcount, std::string_view now) {
  TableCursor cursor;
  if (!cursor.Open(kItemTable, db)) return false;
  cursor.Find("itemId=?", {itemId});
  cursor.Edit();
  cursor.SetField("priceText", std::string(priceText));
  cursor.SetField("vagueSellCount", std::string(vagueSellCount));
  cursor.SetField("totalCount", std::string(totalCount));
  cursor.SetField("favcount", std::string(favcount));
  cursor.SetField("sxtime", std::string(now));
  return cursor.Update();
}

std::optional<ItemRecord> FindItem(LocalDb& db, std::string_view itemId) {
  ResultSet rows =
      db.Query("SELECT * FROM dpjk_cp WHERE itemId=? ORDER BY _ROWID_ LIMIT 1", {itemId});
  if (!rows.Next()) return std::nullopt;
  return ReadItemRecord(rows);
}

}  // namespace qinghe
