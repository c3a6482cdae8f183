#include "store/shop_counts.h"

#include <optional>
#include <string>
#include <vector>

#include "base/date_time.h"
#include "store/store.h"

namespace qinghe {

namespace {

// The time range of a window around `today`; nullopt when `today` is no valid date.
std::optional<ItemTimeRange> RangeOf(CountWindow window, std::string_view today) {
  if (window == CountWindow::kAll) return ItemTimeRange{};
  const std::optional<std::string> day = DatePartOf(today);
  if (!day) return std::nullopt;
  switch (window) {
    case CountWindow::kToday:
      return ItemTimeRange{*day + " 00:00:00", *day + " 23:59:59"};
    case CountWindow::kYesterday: {
      const auto yesterday = ShiftDate(*day, -1);
      if (!yesterday) return std::nullopt;
      return ItemTimeRange{*yesterday + " 00:00:00", *yesterday + " 23:59:59"};
    }
    case CountWindow::kLastSevenDays: {
      // From the last second of the day seven days back to the first second of today.
      const auto week_ago = ShiftDate(*day, -7);
      if (!week_ago) return std::nullopt;
      return ItemTimeRange{*week_ago + " 23:59:59", *day + " 00:00:00"};
    }
    case CountWindow::kAll:
      break;
  }
  return std::nullopt;
}

}  // namespace

std::int64_t CountShopItems(Store& store, CountWindow window, std::string_view shop_id,
                            std::string_view today) {
  const std::optional<ItemTimeRange> range = RangeOf(window, today);
  if (!range) return 0;
  const auto counts = store.CountItemsInRanges(shop_id, {*range});
  return counts && !counts->empty() ? counts->front() : 0;
}

ShopItemCounts CountShopItemWindows(Store& store, std::string_view shop_id,
                                    std::string_view today) {
  // The windows around an invalid day count nothing; the whole count still counts.
  std::vector<ItemTimeRange> ranges = {ItemTimeRange{}};
  for (const CountWindow window :
       {CountWindow::kToday, CountWindow::kYesterday, CountWindow::kLastSevenDays}) {
    ranges.push_back(RangeOf(window, today).value_or(ItemTimeRange{"1", "0"}));
  }
  const auto counts = store.CountItemsInRanges(shop_id, ranges);
  if (!counts || counts->size() != 4) return {};
  return ShopItemCounts{(*counts)[0], (*counts)[1], (*counts)[2], (*counts)[3]};
}

}  // namespace qinghe
