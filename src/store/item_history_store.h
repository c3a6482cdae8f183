#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/store_types.h"

namespace qinghe {

// The item history: sj.db's own table qinghe_item_history beside dpjk_cp, one row per item per
// details reading that changed something. A details refresh writes its row in the same
// transaction as the item's details (StoreItemDetails), marking an item gone writes a last row
// with gone = 1 (MarkItemGone). Keyed by (itemId, time), so an item's readings come in time
// order from the key alone.

// A reading of the details texts as the gateway gives them: counts read as numbers (万/亿 and a
// trailing "+" understood), a text without a number read as no count.
ItemReading ReadingOfDetails(std::string_view item_id, std::string_view price_text,
                             std::string_view sales_text, std::string_view review_count,
                             std::string_view fav_count, std::string_view time);

// The last reading of an item going gone at `time`: its newest reading's values (`newest`),
// else those of its stored details (`item`), else none; gone = 1.
ItemReading GoneReading(std::string_view item_id, std::string_view time,
                        const std::optional<ItemReading>& newest,
                        const std::optional<ItemRecord>& item);

}  // namespace qinghe
