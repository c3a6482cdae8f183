/*
 * Decides which items each shop lists right now. A shop has regular items plus a reserve, and the
 * reserve's first N entries count as released, where N is an atomic per-shop counter in the
 * context, clamped to the reserve size. ShopListing and FindListedItem read N through
 * ReleasedCount, and ReleaseItems advances it.
 */
#include "listing.h"

#include <algorithm>

namespace qinghe::sim {

size_t ReleasedCount(const SimContext& ctx, size_t shop_index) {
  // Without a released array, no reserve item is ever listed.
  if (!ctx.released) return 0;
  const int released = ctx.released[shop_index].load();
  return std::min(static_cast<size_t>(std::max(released, 0)),
                  ctx.data.shops[shop_index].reserve.size());
}

std::vector<const Item*> ShopListing(const SimContext& ctx, size_t shop_index) {
  const Shop& shop = ctx.data.shops[shop_index];
  const size_t released = ReleasedCount(ctx, shop_index);
  std::vector<const Item*> out;
  out.reserve(released + shop.items.size());
  // The loop walks backwards so the latest release comes first: with 3 released the order is
  // reserve[2], reserve[1], reserve[0].
  for (size_t j = released; j > 0; --j) out.push_back(&shop.reserve[j - 1]);
  for (const Item& item : shop.items) out.push_back(&item);
  return out;
}

std::vector<std::string> ReleaseItems(SimContext& ctx, size_t shop_index, size_t count) {
  const Shop& shop = ctx.data.shops[shop_index];
  std::vector<std::string> ids;
  std::atomic<int>& released = ctx.released[shop_index];
  int before = released.load();
  int after = 0;
  do {
    after = static_cast<int>(std::min(static_cast<size_t>(before) + count, shop.reserve.size()));
  } while (!released.compare_exchange_weak(before, after));
  for (int j = before; j < after; ++j) ids.push_back(shop.reserve[static_cast<size_t>(j)].item_id);
  return ids;
}

std::optional<ListedItem> FindListedItem(const SimContext& ctx, const std::string& item_id) {
  if (const auto it = ctx.data.item_by_id.find(item_id); it != ctx.data.item_by_id.end()) {
    const auto [s, k] = it->second;
    const std::string* details =
        s < ctx.details_data_json.size() ? &ctx.details_data_json[s][k] : nullptr;
    return ListedItem{s, &ctx.data.shops[s].items[k], details};
  }
  if (const auto it = ctx.data.reserve_by_id.find(item_id); it != ctx.data.reserve_by_id.end()) {
    const auto [s, j] = it->second;
    if (j >= ReleasedCount(ctx, s)) return std::nullopt;
    return ListedItem{s, &ctx.data.shops[s].reserve[j], nullptr};
  }
  return std::nullopt;
}

}  // namespace qinghe::sim
