/*
 * Turns stored item records into the items an alert carries and gives each one a page address
 * built on a configurable item page base. It also counts the distinct shops among items, which the
 * alert headlines use.
 */
#include "notify/notify_item.h"

#include <set>

namespace qinghe {

std::size_t ShopCountOf(const std::vector<NotifyItem>& items) {
  // The string_view keys point into the items' shop_id strings, so the set is valid only while
  // `items` lives. An empty shop_id counts as one shop like any other.
  std::set<std::string_view> shops;
  for (const NotifyItem& item : items) shops.insert(item.shop_id);
  return shops.size();
}

std::string ItemPageUrl(std::string_view item_page, std::string_view item_id) {
  std::string base(item_page);
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/item.htm?id=" + std::string(item_id);
}

std::vector<NotifyItem> NotifyItemsOf(std::vector<ItemRecord> records, std::string_view item_page) {
  std::vector<NotifyItem> items;
  items.reserve(records.size());
  for (ItemRecord& r : records) {
    NotifyItem item;
    // The address must be built before item_id is moved out of the record; after the move the id
    // would be empty.
    item.url = ItemPageUrl(item_page, r.item_id);
    item.item_id = std::move(r.item_id);
    item.title = std::move(r.title);
    item.shop_id = std::move(r.seller_id);
    item.shop_name = std::move(r.shop_name);
    item.price = std::move(r.price);
    item.first_seen = std::move(r.stored_at);
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace qinghe
