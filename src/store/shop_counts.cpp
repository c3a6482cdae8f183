#include "store/shop_counts.h"

#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "base/date_time.h"
#include "store/local_db.h"
#include "store/store_engine.h"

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

std::int64_t CountOf(ResultSet rows) {
  if (!rows.Next()) return 0;
  const std::string count = rows.ReadText(1);
  std::int64_t value = 0;
  std::from_chars(count.data(), count.data() + count.size(), value);
  return value;
}

}  // namespace

std::int64_t CountShopItems(LocalDb& db, CountWindow window, std::string_view shop_id,
                            std::string_view today) {
  const auto engine = db.Engine();
  if (!engine && !db.HasTable("dpjk_cp")) return 0;
  const std::optional<ItemTimeRange> range = RangeOf(window, today);
  if (!range) return 0;
  if (engine) {
    const auto counts = engine->CountItemsInRanges(shop_id, {*range});
    return counts ? counts->front() : 0;
  }
  if (range->lower.empty()) {
    return CountOf(db.Query("SELECT COUNT(*) FROM dpjk_cp WHERE id=?", {shop_id}));
  }
  // Baseline items carry the time they were first seen, not a listing time: they are no news.
  if (db.HasTable("qinghe_item_baseline")) {
    return CountOf(
        db.Query("SELECT COUNT(*) FROM dpjk_cp WHERE id=? AND time>=? AND time<=? AND NOT EXISTS "
                 "(SELECT 1 FROM qinghe_item_baseline b WHERE b.itemId=dpjk_cp.itemId)",
                 {shop_id, range->lower, range->upper}));
  }
  return CountOf(db.Query("SELECT COUNT(*) FROM dpjk_cp WHERE id=? AND time>=? AND time<=?",
                          {shop_id, range->lower, range->upper}));
}

ShopItemCounts CountShopItemWindows(LocalDb& db, std::string_view shop_id, std::string_view today) {
  const auto engine = db.Engine();
  if (!engine) {
    return ShopItemCounts{CountShopItems(db, CountWindow::kAll, shop_id, today),
                          CountShopItems(db, CountWindow::kToday, shop_id, today),
                          CountShopItems(db, CountWindow::kYesterday, shop_id, today),
                          CountShopItems(db, CountWindow::kLastSevenDays, shop_id, today)};
  }
  // The windows around an invalid day count nothing; the whole count still counts.
  std::vector<ItemTimeRange> ranges = {ItemTimeRange{}};
  for (const CountWindow window :
       {CountWindow::kToday, CountWindow::kYesterday, CountWindow::kLastSevenDays}) {
    ranges.push_back(RangeOf(window, today).value_or(ItemTimeRange{"1", "0"}));
  }
  const auto counts = engine->CountItemsInRanges(shop_id, ranges);
  if (!counts || counts->size() != 4) return {};
  return ShopItemCounts{(*counts)[0], (*counts)[1], (*counts)[2], (*counts)[3]};
}

}  // namespace qinghe
