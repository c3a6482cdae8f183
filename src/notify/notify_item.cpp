#include "notify/notify_item.h"

#include <set>

namespace qinghe {

std::size_t ShopCountOf(const std::vector<NotifyItem>& items) {
  std::set<std::string_view> shops;
  for (const NotifyItem& item : items) shops.insert(item.shop_id);
  return shops.size();
}

}  // namespace qinghe
