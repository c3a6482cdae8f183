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
};

inline constexpr int kListColumnCount = 13;

constexpr int ColumnIndex(ShopColumn column) {
  return static_cast<int>(column);
}
constexpr int ColumnIndex(ItemColumn column) {
  return static_cast<int>(column);
}

}  // namespace qinghe
