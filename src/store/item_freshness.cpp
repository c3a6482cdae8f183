/*
 * Decides from text comparisons of time stamps whether an item's details are due: recently stored
 * items daily, older ones weekly.
 */
#include "store/item_freshness.h"

namespace qinghe {

bool IsDueForDetails(std::string_view stored_at, std::string_view refreshed_at,
                     std::string_view day_ago, std::string_view week_ago) {
  if (refreshed_at.empty()) return true;
  if (stored_at >= week_ago && refreshed_at <= day_ago) return true;
  return refreshed_at <= week_ago;
}

}  // namespace qinghe
