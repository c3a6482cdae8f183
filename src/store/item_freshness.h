#pragma once

#include <string_view>

namespace qinghe {

// Whether the lighter walk refreshes an item's details: never refreshed (`refreshed_at` empty),
// or first stored at or after `week_ago` and refreshed at or before `day_ago`, or refreshed at
// or before `week_ago`. All are full time stamps "yyyy-MM-dd HH:mm:ss", which order as text.
bool IsDueForDetails(std::string_view stored_at, std::string_view refreshed_at,
                     std::string_view day_ago, std::string_view week_ago);

}  // namespace qinghe
