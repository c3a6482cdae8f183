#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qinghe {

class LocalDb;

// The items of one shop whose details the lighter walk refreshes: never refreshed, or first
// stored at or after `week_ago` and refreshed at or before `day_ago`, or refreshed at or before
// `week_ago`. Both bounds are full time stamps "yyyy-MM-dd HH:mm:ss", which order as text. In
// row order; empty when the store is closed.
std::vector<std::string> ItemsDueForDetails(LocalDb& db, std::string_view shop_id,
                                            std::string_view day_ago, std::string_view week_ago);

// The item's tjtime (when this program stored it); empty when it is not stored.
std::string ItemStoredTime(LocalDb& db, std::string_view item_id);

}  // namespace qinghe
