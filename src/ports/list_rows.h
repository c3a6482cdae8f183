#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qinghe {

// A shop's item counts as the list shows them; empty until counted.
struct ShopCounts {
  std::optional<std::int64_t> all;              // 新品数量
  std::optional<std::int64_t> today;            // 今日上新
  std::optional<std::int64_t> yesterday;        // 昨日上新
  std::optional<std::int64_t> last_seven_days;  // 最近7日上新
};

// The values of one row of the monitored shop list (the cells of ports/list_columns.h). Column 0
// (the picture and the 1-based row number) is not here: the list gives the row its number and
// picture index when it appends it. Counts and the refresh time stay empty when a shop was just
// added.
struct ShopListRow {
  std::string name;            // 1 店铺名称
  std::string area;            // 2 发货地, already "未知" when the stored area is empty
  std::string total_sold;      // 3 添加时总销量
  std::string id;              // 4 店铺id
  std::string logo;            // 5 图片地址
  ShopCounts counts;           // 6 to 9
  std::string auto_update;     // 10 是否更新 ("是" or "否")
  std::string added_time;      // 11 添加监控时间
  std::string refreshed_time;  // 12 上次刷新时间
};

// A shop as the list shows it, for a worker that goes through the shops in view order.
struct ShopEntry {
  std::string id;
  std::string name;
  std::string auto_update;  // "是" or "否"
  bool checked = false;
};

// The values of one row of the new-item list (宝贝列表框), in column order (ItemColumn; the
// cells come from ports/list_columns.h). Column 0 (thumbnail and 1-based row number) is given
// by the list when it appends the row.
struct ItemListRow {
  std::string item_id;          // 1 宝贝id
  std::string title;            // 2 宝贝标题
  std::string shop_name;        // 3 店铺名称
  std::string price;            // 4 原价
  std::string price_text;       // 5 促销价
  std::string sell_count;       // 6 销量 ("0" when empty)
  std::string review_count;     // 7 评价 ("0" when empty)
  std::string fav_count;        // 8 收藏 ("0" when empty)
  std::string days;             // 9 距离今天
  std::string time;             // 10 上架时间
  std::string refreshed_time;   // 11 上次刷新时间
  std::string picture_address;  // 12 图片地址 (itemPic + "_50x50.jpg")
  std::string sales_trend;      // 13 7日销量变化 (signed, empty without a week of history)
  std::string fav_trend;        // 14 7日收藏变化
  std::string review_trend;     // 15 7日评价变化
};

}  // namespace qinghe
