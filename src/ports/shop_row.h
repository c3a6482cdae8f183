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

}  // namespace qinghe
