#pragma once

#include <cstdint>
#include <string_view>

namespace qinghe {

class Store;

// The windows the shop list counts a shop's items in.
enum class CountWindow {
  kAll,            // all items of the shop
  kToday,          // items whose time lies on `today` (00:00:00 to 23:59:59)
  kYesterday,      // items whose time lies on the day before `today`
  kLastSevenDays,  // items whose time lies from 23:59:59 of the day seven days before `today` up
                   // to 00:00:00 of `today`, both included
};

// The number of dpjk_cp items of a shop in the window. `today` is a date "yyyy-MM-dd" or a full
// time stamp (its first ten characters are used). 0 when dpjk_cp cannot be opened or `today` is
// no valid date (every window but kAll).
std::int64_t CountShopItems(Store& store, CountWindow window, std::string_view shop_id,
                            std::string_view today);

struct ShopItemCounts {
  std::int64_t all = 0;
  std::int64_t today = 0;
  std::int64_t yesterday = 0;
  std::int64_t last_seven_days = 0;
};

// The four windows of CountShopItems at once; on a store on a server in one statement instead
// of four round trips.
ShopItemCounts CountShopItemWindows(Store& store, std::string_view shop_id, std::string_view today);

}  // namespace qinghe
