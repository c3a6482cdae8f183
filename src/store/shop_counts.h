#pragma once

#include <string>
#include <string_view>

namespace qinghe {

class LocalDb;

// The number of dpjk_cp items of a shop, as decimal text, by mode:
//   0  all items of the shop;
//   1  items whose time lies on `today` (00:00:00 to 23:59:59);
//   2  items whose time lies on the day before `today`;
//   3  items whose time lies from 23:59:59 of the day seven days before `today` up to 00:00:00
//      of `today`, both included.
// `today` is a date "yyyy-MM-dd" or a full time stamp (its first ten characters are used).
// "0" when dpjk_cp cannot be opened, the mode is outside 0 to 3, or `today` is no valid date
// (modes 1 to 3).
std::string CountShopItems(LocalDb& db, int mode, std::string_view shopId, std::string_view today);

}  // namespace qinghe
