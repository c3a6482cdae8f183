#include "notify/run_items.h"

#include "store/local_db.h"

namespace qinghe {
namespace {

constexpr const char* kColumns = "select itemId, title, id, name, price, tjtime from dpjk_cp ";

std::optional<std::vector<NotifyItem>> ReadAll(ResultSet rows, std::string_view item_page) {
  if (!rows.IsValid()) return std::nullopt;
  std::vector<NotifyItem> items;
  while (rows.Next()) {
    NotifyItem item;
    item.item_id = rows.ReadText(1);
    item.title = rows.ReadText(2);
    item.shop_id = rows.ReadText(3);
    item.shop_name = rows.ReadText(4);
    item.price = rows.ReadText(5);
    item.first_seen = rows.ReadText(6);
    item.url = ItemPageUrl(item_page, item.item_id);
    items.push_back(std::move(item));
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
  const std::string after = std::to_string(after_row);
  const std::string upto = std::to_string(upto_row);
  return ReadAll(db.Query(std::string(kColumns) +
                              "where rowid>cast(? as integer) and rowid<=cast(? as integer) "
                              "order by rowid",
                          {after, upto}),
                 item_page);
}

std::optional<std::vector<NotifyItem>> ReadItemsFirstSeenOn(LocalDb& db, std::string_view day,
                                                            std::string_view item_page) {
  const std::string from = std::string(day) + " 00:00:00";
  const std::string to = std::string(day) + " 23:59:59";
  return ReadAll(
      db.Query(std::string(kColumns) + "where tjtime>=? and tjtime<=? order by rowid", {from, to}),
      item_page);
}

}  // namespace qinghe
