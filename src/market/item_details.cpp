/*
 * Keeps one stored item's details up to date. UpdateItemDetails first uses only the store: a gone
 * item or details that are still fresh end the call. Otherwise it waits for the pace, makes the
 * routed details call and reads price, sales, reviews and favourites through the field names of
 * the route that answered. It then writes them with a new refresh time, or marks the item gone.
 * DetailsIntervalDays decides what counts as fresh, based on the context's lighter walk and the
 * item's stored time.
 */
#include "market/item_details.h"

#include <cmath>

#include "base/date_time.h"
#include "base/json_quote.h"
#include "base/text_helpers.h"
#include "data/json_document.h"
#include "market/answer_fields.h"
#include "market/mtop_get.h"
#include "market/route.h"
#include "market/routed_call.h"
#include "store/item_freshness.h"
#include "store/item_store.h"
#include "store/store.h"

namespace qinghe {
namespace {

// Whole days from `stored` (a stored time text) to `now`, the fraction cut towards zero. A text
// that does not read as a date-time counts as the earliest date there is.
double WholeDaysSince(std::string_view stored, DateTime now) {
  const auto then = DateTime::Parse(stored);
  // 1e9 days is more than any interval, so an unreadable or empty time always makes the details
  // due.
  if (!then) return 1e9;
  // AutomationDate is in days, so 0.9 days gives 0, which is fresh against an interval of 1, and
  // 1.2 days gives 1, which is due.
  return std::trunc(now.AutomationDate() - then->AutomationDate());
}

MarketStatus MarkGone(const MarketContext& context, std::string_view item_id,
                      std::string_view reason) {
  // The store gets the trimmed id and the log line gets the id as passed; if the store refuses,
  // nothing is logged.
  const std::string id = TrimText(item_id);
  if (!context.db->MarkItemGone(id, reason, FullTimestamp(context.clock->Now()))) {
    return MarketStatus::kFailed;
  }
  WriteMarketLog(context, std::string(item_id) + "宝贝已下架");
  return MarketStatus::kItemGone;
}

// The sales text as stored: today's details write it as "已售 1000+"; the count is kept.
std::string SalesText(std::string text) {
  constexpr std::string_view kSold = "已售";
  // "已售 1000+" becomes "1000+"; a text without the prefix is kept as it is.
  if (std::string_view(text).starts_with(kSold)) text = TrimText(text.substr(kSold.size()));
  return text;
}

}  // namespace

std::string ItemDetailsData(std::string_view item_id) {
  return "{\"itemNumId\":" + JsonQuoted(item_id) + "}";
}

bool SaysOffShelf(std::string_view api_stack_value) {
  return api_stack_value.find("已下架") != std::string_view::npos ||
         api_stack_value.find("已经下架") != std::string_view::npos;
}

int DetailsIntervalDays(const MarketContext& context, std::string_view item_id, DateTime now) {
  if (!context.light_walk) return 1;
  const std::string stored = context.db->ItemStoredTime(TrimText(item_id));
  // Compares the stored time text with now minus kYoungItemDays as text; an empty stored time
  // counts as old, which gives kOldItemRefreshDays.
  const bool young = !stored.empty() && stored >= FullTimestamp(now.AddDays(-kYoungItemDays));
  return young ? 1 : kOldItemRefreshDays;
}

MarketStatus UpdateItemDetails(const MarketContext& context, std::string_view item_id) {
  if (context.stop.stop_requested()) return MarketStatus::kStopped;
  if (context.db->IsItemGone(TrimText(item_id))) {
    WriteMarketLog(context, std::string(item_id) + "宝贝已下架");
    return MarketStatus::kItemGone;
  }
  const DateTime now = context.clock->Now();
  // A store that cannot be read gives no time: the item counts as never refreshed.
  const std::string refreshed =
      context.db->ItemRefreshTime(item_id, FullTimestamp(now.AddDays(-10))).value_or(std::string());
  if (WholeDaysSince(refreshed, now) < DetailsIntervalDays(context, item_id, now)) {
    WriteMarketLog(context, std::string(item_id) + "无需更新");
    return MarketStatus::kOk;
  }

  if (!PaceWait(context)) return MarketStatus::kStopped;
  const RoutedResult routed = RoutedMtopGet(
      context, CallKind::kItemDetails,
      [&](const Route& route, RouteName) {
        TemplateValues values;
        values.item_id = std::string(item_id);
        return ExpandTemplate(route.data, values);
      },
      item_id);
  const MtopResult& answer = routed.result;
  // The stop is checked again after the call, so a stop during the request leaves the store
  // untouched.
  if (context.stop.stop_requested()) return MarketStatus::kStopped;
  // The gateway's ret text becomes the stored reason for the item being gone.
  if (answer.status == MarketStatus::kItemGone) return MarkGone(context, item_id, answer.ret);
  if (!answer.ok()) return answer.status;

  // Field names come from the route that actually answered (routed.route), which may differ from
  // the one tried first.
  const Route& route = RouteFor(context, CallKind::kItemDetails, routed.route);
  const JsonDocument& outer = answer.answer;
  const std::string price_text = ReadRouteField(outer, route.Field("price_text"));
  const std::string sell_count = SalesText(ReadRouteField(outer, route.Field("sales")));
  const std::string rate_count = ReadRouteField(outer, route.Field("reviews"));
  // A route without a favourites count keeps the count read before (or none).
  std::string fav_count;
  if (route.Field("favourites").empty()) {
    const auto stored = context.db->FindItem(TrimText(item_id));
    if (stored) fav_count = stored->favourite_count;
  } else {
    fav_count = ReadRouteField(outer, route.Field("favourites"));
  }
  // With no price, an off-shelf text marks the item gone; otherwise nothing is stored, and the old
  // details and refresh time stay.
  if (price_text.empty()) {
    if (SaysOffShelf(ReadRouteField(outer, route.Field("off_shelf_text")))) {
      return MarkGone(context, item_id, "已下架");
    }
    return MarketStatus::kFailed;
  }

  // The stored time is read from the clock again rather than taken from `now`, so it is the moment
  // of the write.
  return context.db->StoreItemDetails(TrimText(item_id), price_text, sell_count, rate_count,
                                      fav_count, FullTimestamp(context.clock->Now()))
             ? MarketStatus::kOk
             : MarketStatus::kFailed;
}

}  // namespace qinghe
