#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "notify/channel_config.h"
#include "notify/notify_item.h"

namespace qinghe {

// The price of a stored price text ("129.00", "¥ 59", "1,299.5"); nothing when it holds no
// number.
std::optional<double> PriceOf(std::string_view text);

// Whether an item passes a channel's filter: its shop is among the chosen shops (or none are
// chosen), its price lies within the bounds (an item without a readable price fails a filter
// that sets a bound), and its title holds one of the keywords (or none are given; letter case
// of ASCII letters is ignored).
bool PassesFilter(const NotifyItem& item, const ChannelFilter& filter);

// The items that pass, in their order.
std::vector<NotifyItem> FilterItems(const std::vector<NotifyItem>& items,
                                    const ChannelFilter& filter);

}  // namespace qinghe
