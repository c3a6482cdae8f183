#include "report/new_item_summary.h"

#include <algorithm>
#include <limits>
#include <map>

#include "store/store.h"

namespace qinghe {
namespace {

constexpr std::size_t kNamedShops = 3;

// Most new items first; shops with as many keep their order (by id).
void SortBusiestFirst(NewItemSummary& summary) {
  std::stable_sort(summary.shops.begin(), summary.shops.end(),
                   [](const auto& a, const auto& b) { return a.items > b.items; });
}

// The summary of the new items: how many each shop has, its name the largest of its items'.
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

std::optional<std::int64_t> LastItemRowId(Store& db) {
  return db.LastItemRow();
}

std::optional<NewItemSummary> SummarizeNewItems(Store& db, std::int64_t after_row_id) {
  return SummaryOfItems(db.ItemsInRows(after_row_id, std::numeric_limits<std::int64_t>::max()));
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
