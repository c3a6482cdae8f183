#pragma once

namespace qinghe {

// The columns of the two lists, named once. Column 0 shows the row's picture and its 1-based
// number, which the list gives a row itself; the others hold the texts of the row's record
// (ports/list_columns.h maps a record to its cells).

enum class ShopColumn : int {
  kNumber = 0,      // 主图
  kName,            // 店铺名称
  kArea,            // 发货地
  kTotalSold,       // 添加时总销量
  kId,              // 店铺id
  kLogo,            // 图片地址
  kAllCount,        // 新品数量
  kTodayCount,      // 今日上新
  kYesterdayCount,  // 昨日上新
  kWeekCount,       // 最近7日上新
  kAutoUpdate,      // 是否更新
  kAddedTime,       // 添加监控时间
  kRefreshedTime,   // 上次刷新时间
};

enum class ItemColumn : int {
  kNumber = 0,      // 主图
  kItemId,          // 宝贝id
  kTitle,           // 宝贝标题
  kShopName,        // 店铺名称
  kPrice,           // 原价
  kPriceText,       // 促销价
  kSellCount,       // 销量
  kReviewCount,     // 评价
  kFavCount,        // 收藏
  kDays,            // 距离今天
  kTime,            // 上架时间
  kRefreshedTime,   // 上次刷新时间
  kPictureAddress,  // 图片地址
  // Our trend columns after the twelve: the change between the item's newest reading and the
  // newest one at least seven days older (empty when there is none).
  kSalesTrend,   // 7日销量变化
  kFavTrend,     // 7日收藏变化
  kReviewTrend,  // 7日评价变化
};

// The cells a row holds: the item list's 16 (the number column, the twelve, the three trends).
// The shop list uses the first 13.
inline constexpr int kListColumnCount = 16;
inline constexpr int kShopListColumnCount = 13;

constexpr int ColumnIndex(ShopColumn column) {
  return static_cast<int>(column);
}
constexpr int ColumnIndex(ItemColumn column) {
  return static_cast<int>(column);
}

}  // namespace qinghe
