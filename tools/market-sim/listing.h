#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "sim_context.h"

namespace qinghe::sim {

// A shop's list as it stands now: its released reserve items (the latest release first), then
// its regular items, newest first.
std::vector<const Item*> ShopListing(const SimContext& ctx, size_t shop_index);

// How many reserve items of the shop are on its lists.
size_t ReleasedCount(const SimContext& ctx, size_t shop_index);

// Puts `count` more reserve items of the shop on its lists (as many as are left); returns the
// ids released.
std::vector<std::string> ReleaseItems(SimContext& ctx, size_t shop_index, size_t count);

struct ListedItem {
  size_t shop_index = 0;
  const Item* item = nullptr;
  const std::string* classic_details = nullptr;  // the pre-rendered classic details, if any
};

// An item the details calls know: a regular item, or a reserve item already released.
std::optional<ListedItem> FindListedItem(const SimContext& ctx, const std::string& item_id);

}  // namespace qinghe::sim
