#pragma once

#include <string>
#include <string_view>

#include "base/date_time.h"
#include "market/market_context.h"
#include "market/market_status.h"

namespace qinghe {

// The details call's request data for an item id: {"itemNumId":"<id>"}, the id written as a
// JSON string.
std::string ItemDetailsData(std::string_view item_id);

// True when the details' inner document (the apiStack value text) says the item is off the
// shelf ("已下架", "已经下架").
bool SaysOffShelf(std::string_view api_stack_value);

// The lighter walk's refresh rule: items stored within the last kYoungItemDays days have their
// details refreshed once a day, older ones once every kOldItemRefreshDays days.
inline constexpr int kYoungItemDays = 7;
inline constexpr int kOldItemRefreshDays = 7;

// The whole days an item's details stay fresh: 1, or with the lighter walk
// kOldItemRefreshDays for an item stored before the last kYoungItemDays days.
int DetailsIntervalDays(const MarketContext& context, std::string_view item_id, DateTime now);

// Refreshes one stored item's details at most once a day (the lighter walk: once per
// DetailsIntervalDays).
//  - An item marked gone: logs id + "宝贝已下架" and gives kItemGone without a request.
//  - sxtime less than DetailsIntervalDays whole days old: logs id + "无需更新" and gives kOk
//  without a request.
//  - Otherwise, after the pacing wait, fetches the details and stores price text, sales text,
//    review count, favourites count and sxtime = now: kOk.
// A gateway answer that the item no longer exists, or a SUCCESS answer without a price whose
// details say it is off the shelf, marks the item gone and logs id + "宝贝已下架": kItemGone.
// Failures: the call's refusal status (already reported by MtopGet); kFailed when the details
// hold no price text (nothing stored, nothing logged) or the store refuses the write; kStopped.
MarketStatus UpdateItemDetails(const MarketContext& context, std::string_view item_id);

// Whether a details step counts as done: stored, fresh enough, or gone for good.
constexpr bool DetailsStepDone(MarketStatus status) {
  return status == MarketStatus::kOk || status == MarketStatus::kItemGone;
}

}  // namespace qinghe
