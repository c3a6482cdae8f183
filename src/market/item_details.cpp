#include "market/item_details.h"

#include <cmath>

#include "data/json_document.h"
#include "market/json_text.h"
#include "market/mtop_get.h"
#include "store/item_store.h"
#include "web/date_time.h"
#include "web/text_helpers.h"

namespace qinghe {
namespace {

// Whole days from `stored` (a stored time text) to `now`, the fraction cut towards zero. A text
// that does not read as a date-time counts as the earliest date there is.
double WholeDaysSince(std::string_view stored, DateTime now) {
  const auto then = DateTime::Parse(stored);
  if (!then) return 1e9;
  return std::trunc(now.AutomationDate() - then->AutomationDate());
}

}  // namespace

std::string ItemDetailsData(std::string_view item_id) {
  return "{\"itemNumId\":" + JsonStringLiteral(item_id) + "}";
}

int UpdateItemDetails(const MarketContext& context, std::string_view item_id) {
  if (context.stop.stop_requested()) return 0;
  const DateTime now = DateTime::Now();
  const std::string refreshed =
      ItemRefreshTime(*context.db, item_id, FullTimestamp(now.AddDays(-10)));
  if (WholeDaysSince(refreshed, now) < 1) {
    WriteMarketLog(context, std::string(item_id) + "无需更新");
    return 1;
  }

  if (!PaceWait(context)) return 0;
  const MtopGetResult answer =
      MtopGet(context, kItemDetailsCall, ItemDetailsData(item_id), item_id);
  if (!answer.ok || context.stop.stop_requested()) return 0;

  JsonDocument outer;
  outer.Parse(answer.json);
  JsonDocument inner;
  inner.Parse(outer.GetText("data.apiStack[0].value"));
  const std::string price_text = inner.GetText("price.transmitPrice.priceText");
  const std::string sell_count = inner.GetText("item.vagueSellCount");
  const std::string fav_count = outer.GetText("data.item.favcount");
  const std::string rate_count = outer.GetText("data.rate.totalCount");
  if (price_text.empty()) return 0;

  return StoreItemDetails(*context.db, TrimText(item_id), price_text, sell_count, rate_count,
                          fav_count, FullTimestamp(DateTime::Now()))
             ? 1
             : 0;
}

}  // namespace qinghe
