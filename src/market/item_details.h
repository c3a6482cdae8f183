#pragma once

#include <string>
#include <string_view>

#include "market/market_context.h"

namespace qinghe {

// The details call's request data for an item id: {"itemNumId":"<id>"}, the id written as a
// JSON string.
std::string ItemDetailsData(std::string_view item_id);

// Refreshes one stored item's details at most once a day. When its sxtime is less than a whole
// day old it logs id + "无需更新" and returns 1 without a request. Otherwise, after the pacing
// wait, it fetches the details and stores price text, sales text, review count, favourites count
// and sxtime = now. Returns 0 when the call was refused (already reported by MtopGet), when the
// details hold no price text (nothing stored, nothing logged), when the store refuses the write,
// or when the stop was requested.
int UpdateItemDetails(const MarketContext& context, std::string_view item_id);

}  // namespace qinghe
