#include "report/new_item_summary.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <map>

#include "store/local_db.h"
#include "store/store_engine.h"

namespace qinghe {
namespace {

constexpr std::size_t kNamedShops = 3;

std::int64_t CountOf(std::string_view text) {
  std::int64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// Most new items first; shops with as many keep their order (by id).
void SortBusiestFirst(NewItemSummary& summary) {
  std::stable_sort(summary.shops.begin(), summary.shops.end(),
                   [](const auto& a, const auto& b) { return a.items > b.items; });
}

// The summary of a server store's new items, counted here: one round trip for the rows.
std::optional<NewItemSummary> SummaryOfItems(const std::optional<std::vector<ItemRecord>>& items) {
  if (!items) return std::nullopt;
  NewItemSummary summary;
  std::map<std::string, NewItemSummary::Shop> shops;  // by id, as the SQL groups them
  for (const ItemRecord& item : *items) {
    NewItemSummary::Shop& shop = shops[item.seller_id];
    shop.id = item.seller_id;
    shop.name = std::max(shop.name, item.shop_name);
    ++shop.items;
  }
  for (auto& [id, shop] : shops) {
    summary.items += shop.items;
    summary.shops.push_back(std::move(shop));
  }
  SortBusiestFirst(summary);
  return summary;
}

}  // namespace

std::optional<std::int64_t> LastItemRowId(LocalDb& db) {
  if (const auto engine = db.Engine()) return engine->LastItemRow();
  ResultSet rows = db.Query("select ifnull(max(rowid), 0) from dpjk_cp");
  if (!rows.IsValid() || !rows.Next()) return std::nullopt;
  return CountOf(rows.ReadText(1));
}

std::optional<NewItemSummary> SummarizeNewItems(LocalDb& db, std::int64_t after_row_id) {
  if (const auto engine = db.Engine()) {
    return SummaryOfItems(
        engine->ItemsInRows(after_row_id, std::numeric_limits<std::int64_t>::max()));
  }
  const std::string after = std::to_string(after_row_id);
  // A range on the row id reads only the new rows.
  ResultSet rows = db.Query(
      "select id, max(name), count(*) from dpjk_cp where rowid>cast(? as integer) group by id",
      {after});
  if (!rows.IsValid()) return std::nullopt;
  NewItemSummary summary;
  while (rows.Next()) {
    NewItemSummary::Shop shop{rows.ReadText(1), rows.ReadText(2), CountOf(rows.ReadText(3))};
    summary.items += shop.items;
    summary.shops.push_back(std::move(shop));
  }
  SortBusiestFirst(summary);
  return summary;
}

std::string NewItemNotificationText(const NewItemSummary& summary) {
  std::string text = std::to_string(summary.shops.size()) + " 家店铺上新了 " +
                     std::to_string(summary.items) + " 件宝贝";
  if (summary.shops.empty()) return text;
  text += "\n";
  for (std::size_t i = 0; i < summary.shops.size() && i < kNamedShops; ++i) {
    const NewItemSummary::Shop& shop = summary.shops[i];
    if (i > 0) text += "、";
    text += (shop.name.empty() ? shop.id : shop.name) + " " + std::to_string(shop.items) + " 件";
  }
  if (summary.shops.size() > kNamedShops) text += " 等";
  return text;
}

}  // namespace qinghe
