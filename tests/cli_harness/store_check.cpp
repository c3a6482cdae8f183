/*
 * CheckStore opens sj.db read-write and runs the integrity check. It loads every item row and
 * every shop row, then runs one query that finds items whose stored details disagree with their
 * item history. After that it scans the loaded items for repeated ids, missing insert columns and
 * missing details. Every query goes through ForEachRow, which turns each row into a map from
 * column name to optional text, with NULL as nullopt. StoreReport's lookups and Problems only read
 * that result. CompareWithDataset indexes a JSON data set by itemId and checks each stored item
 * against it.
 */
#include "cli_harness/store_check.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <set>

namespace qinghe::testing {
namespace {

// These deleters release the connection and the statement on every return path, the early returns
// included.
struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StmtCloser {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;
using Stmt = std::unique_ptr<sqlite3_stmt, StmtCloser>;

// These are the columns an item's insert writes; a NULL in any of them puts the item in
// incomplete_items.
constexpr const char* kInsertColumns[] = {"itemId", "itemPic", "name",  "id",    "title",
                                          "time",   "sjtime",  "price", "tjtime"};

// The column type is checked before reading, so NULL stays apart from empty text; the byte count
// keeps text with embedded NULs whole.
std::optional<std::string> ColumnText(sqlite3_stmt* s, int i) {
  if (sqlite3_column_type(s, i) == SQLITE_NULL) return std::nullopt;
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
  return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
}

// Runs a query and hands each row's columns (by name) to `row`.
template <typename Row>
bool ForEachRow(sqlite3* db, const char* sql, Row row) {
  sqlite3_stmt* raw = nullptr;
  // When prepare fails, no row reaches the callback; the callers ignore the result, so their
  // report lists simply stay empty.
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) return false;
  Stmt stmt(raw);
  int rc = SQLITE_OK;
  // A step error ends the loop early, and the result is true only when the statement ran to
  // SQLITE_DONE.
  while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
    // If two result columns share a name, only the last one read is kept.
    std::map<std::string, std::optional<std::string>> columns;
    for (int i = 0; i < sqlite3_column_count(raw); ++i) {
      columns[sqlite3_column_name(raw, i)] = ColumnText(raw, i);
    }
    row(columns);
  }
  return rc == SQLITE_DONE;
}

}  // namespace

// A missing column and a NULL column both give nullopt.
std::optional<std::string> StoredItem::Get(const std::string& column) const {
  const auto it = columns.find(column);
  return it == columns.end() ? std::nullopt : it->second;
}

std::string StoredItem::Text(const std::string& column) const {
  return Get(column).value_or("");
}

// This is a linear scan, so when an id is stored twice, the first match in itemId order is
// returned.
const StoredItem* StoreReport::Item(const std::string& item_id) const {
  for (const StoredItem& item : items) {
    if (item.Text("itemId") == item_id) return &item;
  }
  return nullptr;
}

const StoredShop* StoreReport::Shop(const std::string& shop_id) const {
  for (const StoredShop& shop : shops) {
    if (shop.id == shop_id) return &shop;
  }
  return nullptr;
}

// Only one fixed message is returned when the file did not open; items_without_details is never
// reported here.
std::string StoreReport::Problems() const {
  std::string text;
  if (!opened) return "sj.db could not be opened";
  if (integrity != "ok") text += "integrity_check: " + integrity + "\n";
  for (const std::string& id : duplicate_items) text += "stored twice: " + id + "\n";
  for (const std::string& id : incomplete_items) text += "insert columns missing: " + id + "\n";
  for (const std::string& id : history_mismatches) {
    text += "details and history disagree: " + id + "\n";
  }
  return text;
}

StoreReport CheckStore(const std::filesystem::path& db_path) {
  StoreReport report;
  sqlite3* raw = nullptr;
  // The handle is wrapped before rc is checked because SQLite can hand back a connection even when
  // the open fails, and that connection must still be closed.
  const int rc = sqlite3_open_v2(db_path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  Db db(raw);
  if (rc != SQLITE_OK) return report;
  // A query on a locked file waits up to 5000 ms before it fails as busy.
  sqlite3_busy_timeout(raw, 5000);
  report.opened = true;

  std::string integrity;
  // The check gives one row per finding, and these are joined with "; "; a sound file gives the
  // single row "ok".
  ForEachRow(raw, "PRAGMA integrity_check", [&](const auto& columns) {
    if (!integrity.empty()) integrity += "; ";
    integrity += columns.begin()->second.value_or("NULL");
  });
  report.integrity = integrity;

  ForEachRow(raw, "SELECT * FROM dpjk_cp ORDER BY itemId",
             [&](const auto& columns) { report.items.push_back({columns}); });
  ForEachRow(
      raw, "SELECT id, name, zdxz, sxtime FROM dpjk_dp ORDER BY rowid", [&](const auto& columns) {
        report.shops.push_back({columns.at("id").value_or(""), columns.at("name").value_or(""),
                                columns.at("zdxz"), columns.at("sxtime")});
      });

  // An item's details are its newest reading on sale, and no reading is newer than them.
  ForEachRow(raw,
             "SELECT c.itemId FROM dpjk_cp c WHERE c.sxtime IS NOT NULL AND NOT EXISTS(SELECT 1 "
             "FROM (SELECT priceText,salesText,reviews,favs,time FROM qinghe_item_history h "
             "WHERE h.itemId=c.itemId AND h.gone=0 ORDER BY time DESC LIMIT 1) n WHERE "
             "n.priceText IS c.priceText AND n.salesText IS c.vagueSellCount AND "
             "n.reviews=CAST(c.totalCount AS INTEGER) AND n.favs=CAST(c.favcount AS INTEGER) AND "
             "n.time<=c.sxtime) "
             "UNION SELECT h.itemId FROM qinghe_item_history h JOIN dpjk_cp c ON "
             "c.itemId=h.itemId WHERE h.gone=0 AND (c.sxtime IS NULL OR h.time>c.sxtime) "
             "ORDER BY 1",
             [&](const auto& columns) {
               // The UNION returns each id once, sorted. An item with details but no live reading
               // at all falls in the first half, because NOT EXISTS is then true.
               report.history_mismatches.push_back(columns.begin()->second.value_or(""));
             });

  std::set<std::string> seen;
  for (const StoredItem& item : report.items) {
    const std::string id = item.Text("itemId");
    // A failed insert marks a repeat, so an id stored three times is listed twice.
    if (!seen.insert(id).second) report.duplicate_items.push_back(id);
    for (const char* column : kInsertColumns) {
      // The break lists each item once, however many of its columns are NULL.
      if (!item.Get(column)) {
        report.incomplete_items.push_back(id);
        break;
      }
    }
    if (!item.Get("sxtime") || !item.Get("priceText")) report.items_without_details.push_back(id);
  }
  return report;
}

std::vector<nlohmann::json> WalkedItems(const nlohmann::json& shop) {
  std::vector<nlohmann::json> items;
  for (const auto& item : shop.at("items")) {
    if (item.at("page").get<int>() <= 5) items.push_back(item);
  }
  return items;
}

std::vector<std::string> CompareWithDataset(const StoreReport& report,
                                            const nlohmann::json& dataset,
                                            const std::string& title_override) {
  std::vector<std::string> differences;
  // item id -> (shop, item) of the data set.
  std::map<std::string, std::pair<const nlohmann::json*, const nlohmann::json*>> known;
  for (const auto& shop : dataset.at("shops")) {
    for (const auto& item : shop.at("items")) {
      known[item.at("itemId").get<std::string>()] = {&shop, &item};
    }
  }
  for (const StoredItem& stored : report.items) {
    const std::string id = stored.Text("itemId");
    const auto it = known.find(id);
    if (it == known.end()) {
      differences.push_back(id + ": not in the data set");
      continue;
    }
    const nlohmann::json& shop = *it->second.first;
    const nlohmann::json& item = *it->second.second;
    auto expect = [&](const char* column, const std::string& want) {
      // Text reads NULL as "", so a NULL column matches an empty served value.
      if (stored.Text(column) != want) {
        differences.push_back(id + "." + column + ": stored \"" + stored.Text(column) +
                              "\", served \"" + want + "\"");
      }
    };
    expect("id", shop.at("id").get<std::string>());
    expect("name", shop.at("name").get<std::string>());
    expect("title", title_override.empty() ? item.at("title").get<std::string>() : title_override);
    expect("price", item.at("price").get<std::string>());
    expect("itemPic", "http:" + item.at("itemPic").get<std::string>());
    expect("time", item.at("localTime").get<std::string>());
    // The expected sjtime is the first ten characters of the served local time.
    expect("sjtime", item.at("localTime").get<std::string>().substr(0, 10));
    // The detail columns are compared only for items whose sxtime is set.
    if (stored.Get("sxtime")) {
      expect("priceText", item.at("priceText").get<std::string>());
      expect("vagueSellCount", item.at("vagueSellCount").get<std::string>());
      expect("totalCount", item.at("totalCount").get<std::string>());
      expect("favcount", item.at("favcount").get<std::string>());
    }
  }
  return differences;
}

}  // namespace qinghe::testing
