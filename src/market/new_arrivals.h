#pragma once

#include <string>
#include <string_view>

#include "market/market_context.h"
#include "market/market_status.h"

namespace qinghe {

// The most pages of a shop's new-arrival list one walk reads.
inline constexpr int kMaxNewArrivalPages = 5;

// Request data of one list page. Page 1:
//   {"direction":1,"userId":<shop id>,"pageSize":30,"needPreNew":true,"id":0,"curPage":1}
// later pages continue after the last item read, with its time text exactly as the answer gave
// it:
//   {"direction":1,"userId":<shop id>,"pageSize":30,"needPreNew":true,"id":<item id>,
//    "curPage":<page>,"timestamp":<time>}
// Ids and times are written as JSON strings (see JsonQuoted).
std::string NewArrivalPageData(std::string_view shop_id, int page, std::string_view last_item_id,
                               std::string_view last_time);

// Walks up to five pages of a shop's new-arrival list: stores every item not yet known (after a
// pacing wait), refreshes every item's details (UpdateItemDetails; an item gone counts as a
// finished step), then, after a pacing wait, stamps the shop's refresh time. Each step is
// logged. The walk ends after five pages, after a page without rows, or at a page holding an
// item id already read in this walk; each is a completed walk. Returns kOk when the walk
// completed and the shop was stamped. At the first failure it returns at once: the refusal of a
// call (already reported), kFailed for an insert, details or stamp failure, kStopped when the
// stop was requested. Items stored before a failure stay.
MarketStatus FetchNewArrivals(const MarketContext& context, std::string_view shop_id,
                              std::string_view shop_name);

}  // namespace qinghe
