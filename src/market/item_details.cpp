#include "market/item_details.h"

#include <cmath>

#include "base/date_time.h"
#include "base/text_helpers.h"
#include "data/json_document.h"
#include "market/json_text.h"
#include "market/mtop_get.h"
#include "store/item_freshness.h"
#include "store/item_state_store.h"
#include "store/item_store.h"

namespace qinghe {
namespace {

// Whole days from `stored` (a stored time text) to `now`, the fraction cut towards zero. A text
// that does not read as a date-time counts as the earliest date there is.
double WholeDaysSince(std::string_view stored, DateTime now) {
  const auto then = DateTime::Parse(stored);
  if (!then) return 1e9;
  return std::trunc(now.AutomationDate() - then->AutomationDate());
}

MarketStatus MarkGone(const MarketContext& context, std::string_view item_id,
                      std::string_view reason) {
  const std::string id = TrimText(item_id);
  if (!MarkItemGone(*context.db, id, reason, FullTimestamp(DateTime::Now()))) {
    return MarketStatus::kFailed;
  }
  WriteMarketLog(context, std::string(item_id) + "宝贝已下架");
  return MarketStatus::kItemGone;
}

}  // namespace

std::string ItemDetailsData(std::string_view item_id) {
  return "{\"itemNumId\":" + JsonStringLiteral(item_id) + "}";
}

bool SaysOffShelf(std::string_view api_stack_value) {
  return api_stack_value.find("已下架") != std::string_view::npos ||
         api_stack_value.find("已经下架") != std::string_view::npos;
}

int DetailsIntervalDays(const MarketContext& context, std::string_view item_id, DateTime now) {
  if (!context.light_walk) return 1;
  const std::string stored = ItemStoredTime(*context.db, TrimText(item_id));
  const bool young = !stored.empty() && stored >= FullTimestamp(now.AddDays(-kYoungItemDays));
  return young ? 1 : kOldItemRefreshDays;
}

MarketStatus UpdateItemDetails(const MarketContext& context, std::string_view item_id) {
  if (context.stop.stop_requested()) return MarketStatus::kStopped;
  if (IsItemGone(*context.db, TrimText(item_id))) {
    WriteMarketLog(context, std::string(item_id) + "宝贝已下架");
    return MarketStatus::kItemGone;
  }
  const DateTime now = DateTime::Now();
  const std::string refreshed =
      ItemRefreshTime(*context.db, item_id, FullTimestamp(now.AddDays(-10)));
  if (WholeDaysSince(refreshed, now) < DetailsIntervalDays(context, item_id, now)) {
    WriteMarketLog(context, std::string(item_id) + "无需更新");
    return MarketStatus::kOk;
  }

  if (!PaceWait(context)) return MarketStatus::kStopped;
  const MtopResult answer = MtopGet(context, kItemDetailsCall, ItemDetailsData(item_id), item_id);
  if (context.stop.stop_requested()) return MarketStatus::kStopped;
  if (answer.status == MarketStatus::kItemGone) return MarkGone(context, item_id, answer.ret);
  if (!answer.ok()) return answer.status;

  const JsonDocument& outer = answer.answer;
  const std::string api_stack_value = outer.GetText("data.apiStack[0].value");
  JsonDocument inner;
  inner.Parse(api_stack_value);
  const std::string price_text = inner.GetText("price.transmitPrice.priceText");
  const std::string sell_count = inner.GetText("item.vagueSellCount");
  const std::string fav_count = outer.GetText("data.item.favcount");
  const std::string rate_count = outer.GetText("data.rate.totalCount");
  if (price_text.empty()) {
    if (SaysOffShelf(api_stack_value)) return MarkGone(context, item_id, "已下架");
    return MarketStatus::kFailed;
  }

  return StoreItemDetails(*context.db, TrimText(item_id), price_text, sell_count, rate_count,
                          fav_count, FullTimestamp(DateTime::Now()))
             ? MarketStatus::kOk
             : MarketStatus::kFailed;
}

}  // namespace qinghe
