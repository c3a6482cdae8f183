/*
 * Turns stored item rows into alert items, each carrying its item page address, read either from a
 * server store or from sj.db's dpjk_cp table. Each public reader first asks LocalDb for a server
 * engine and delegates to it. Without one, it queries dpjk_cp with kColumns and hands the result
 * set to ReadAll, which drops baseline item ids. Both paths build items through ItemOf. An empty
 * optional means the rows could not be read, which is different from an empty list.
 */
#include "notify/run_items.h"

#include <unordered_set>

#include "store/item_baseline_store.h"
#include "store/local_db.h"
#include "store/store_engine.h"

namespace qinghe {
namespace {

// The trailing space lets a "where ..." clause be appended directly.
constexpr const char* kColumns = "select itemId, title, id, name, price, tjtime from dpjk_cp ";

NotifyItem ItemOf(std::string item_id, std::string title, std::string shop_id,
                  std::string shop_name, std::string price, std::string first_seen,
                  std::string_view item_page) {
  NotifyItem item;
  // The address is built before item_id is moved from; the opposite order would build it from an
  // empty id.
  item.url = ItemPageUrl(item_page, item_id);
  item.item_id = std::move(item_id);
  item.title = std::move(title);
  item.shop_id = std::move(shop_id);
  item.shop_name = std::move(shop_name);
  item.price = std::move(price);
  item.first_seen = std::move(first_seen);
  return item;
}

// The rows as alert items; baseline items (a first walk's items, no news) are left out.
std::optional<std::vector<NotifyItem>> ReadAll(LocalDb& db, ResultSet rows,
                                               std::string_view item_page) {
  if (!rows.IsValid()) return std::nullopt;
  // Baseline ids are loaded once per call, then each row is a set lookup.
  const std::unordered_set<std::string> baseline = BaselineItemIds(db);
  std::vector<NotifyItem> items;
  while (rows.Next()) {
    // ResultSet columns are read from 1 in kColumns order: 1 itemId, 2 title, 3 id, 4 name, 5
    // price, 6 tjtime.
    if (baseline.contains(rows.ReadText(1))) continue;
    items.push_back(ItemOf(rows.ReadText(1), rows.ReadText(2), rows.ReadText(3), rows.ReadText(4),
                           rows.ReadText(5), rows.ReadText(6), item_page));
  }
  return items;
}

// The alert items of a server store's rows.
std::optional<std::vector<NotifyItem>> ItemsOf(std::optional<std::vector<ItemRecord>> records,
                                               std::string_view item_page) {
  if (!records) return std::nullopt;
  std::vector<NotifyItem> items;
  items.reserve(records->size());
  for (ItemRecord& r : *records) {
    items.push_back(ItemOf(std::move(r.item_id), std::move(r.title), std::move(r.seller_id),
                           std::move(r.shop_name), std::move(r.price), std::move(r.stored_at),
                           item_page));
  }
  return items;
}

}  // namespace

std::string ItemPageUrl(std::string_view item_page, std::string_view item_id) {
  std::string base(item_page);
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/item.htm?id=" + std::string(item_id);
}

std::optional<std::vector<NotifyItem>> ReadItemsInRows(LocalDb& db, std::int64_t after_row,
                                                       std::int64_t upto_row,
                                                       std::string_view item_page) {
  if (const auto engine = db.Engine())
    return ItemsOf(engine->ItemsInRows(after_row, upto_row), item_page);
  const std::string after = std::to_string(after_row);
  const std::string upto = std::to_string(upto_row);
  return ReadAll(db,
                 db.Query(std::string(kColumns) +
                              "where rowid>cast(? as integer) and rowid<=cast(? as integer) "
                              "order by rowid",
                          {after, upto}),
                 item_page);
}

std::optional<std::vector<NotifyItem>> ReadItemsFirstSeenOn(LocalDb& db, std::string_view day,
                                                            std::string_view item_page) {
  // Inclusive text bounds cover the whole day when tjtime is stored as "yyyy-MM-dd HH:mm:ss"; the
  // comparison is a string comparison.
  const std::string from = std::string(day) + " 00:00:00";
  const std::string to = std::string(day) + " 23:59:59";
  if (const auto engine = db.Engine())
    return ItemsOf(engine->ItemsStoredBetween(from, to), item_page);
  return ReadAll(
      db,
      db.Query(std::string(kColumns) + "where tjtime>=? and tjtime<=? order by rowid", {from, to}),
      item_page);
}

}  // namespace qinghe
