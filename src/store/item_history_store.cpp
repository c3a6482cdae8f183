/*
 * Turns the gateway's details texts into item history readings, and builds the gone reading an
 * item gets when it leaves the marketplace.
 */
#include "store/item_history_store.h"

#include <cmath>

#include "base/leading_number.h"

namespace qinghe {
namespace {

std::optional<std::int64_t> WholeCount(std::string_view text) {
  const std::optional<double> count = CountOfText(text);
  // Reviews and favourites are whole counts: 12.6 rounds to 13. A count beyond 9e15 or not finite
  // gives none, which keeps llround within the range of std::int64_t.
  if (!count || !std::isfinite(*count) || std::fabs(*count) > 9e15) return std::nullopt;
  return static_cast<std::int64_t>(std::llround(*count));
}

}  // namespace

ItemReading ReadingOfDetails(std::string_view item_id, std::string_view price_text,
                             std::string_view sales_text, std::string_view review_count,
                             std::string_view fav_count, std::string_view time) {
  ItemReading reading;
  reading.item_id = item_id;
  reading.time = time;
  reading.price_text = price_text;
  reading.sales_text = sales_text;
  reading.sales = CountOfText(sales_text);
  // Sales stay fractional; only an infinite or NaN value is dropped.
  if (reading.sales && !std::isfinite(*reading.sales)) reading.sales.reset();
  reading.reviews = WholeCount(review_count);
  reading.favs = WholeCount(fav_count);
  return reading;
}

ItemReading GoneReading(std::string_view item_id, std::string_view time,
                        const std::optional<ItemReading>& newest,
                        const std::optional<ItemRecord>& item) {
  ItemReading reading;
  if (newest) {
    reading = *newest;
  } else if (item) {
    reading = ReadingOfDetails(item_id, item->promotion_price, item->sales_text, item->review_count,
                               item->favourite_count, time);
  } else {
    reading.item_id = item_id;
  }
  // The gone time replaces the copied time even when the newest reading is reused.
  reading.time = time;
  reading.gone = true;
  return reading;
}

}  // namespace qinghe
