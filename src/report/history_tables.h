#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "report/table_export.h"
#include "store/item_history_store.h"
#include "store/item_trends_store.h"

namespace qinghe {

// The item history and the new-item ranking as tables, for the command line's output and the
// window's export.

// A count as a cell: whole numbers without a fraction, others to two places; empty for none.
std::string CountCell(const std::optional<double>& count);

// One line per reading, oldest first: 读取时间, 促销价, 销量, 销量数值, 评价, 收藏, 状态
// (在售 / 已下架).
ExportTable ItemHistoryTable(std::span<const ItemReading> readings);

// One line per ranked item, in rank order: 排名, 宝贝id, 宝贝标题, 店铺名称, 促销价, 首次记录 (the
// date of the first reading), then the gain and the gain per day of the ranked count, titled by
// the count (收藏增长, 日均收藏增长 for favourites, 销量 / 评价 for the others).
ExportTable HotItemsTable(std::span<const HotItem> items, GainMetric metric);

// The caption of a count in the ranking: "收藏", "销量" or "评价".
const char* GainMetricCaption(GainMetric metric);

// An item's readings as the numbers its trend chart draws, one entry per reading, oldest
// first; the price is the number the promotion price text begins with.
struct ItemTrendSeries {
  std::vector<std::string> times;
  std::vector<std::optional<double>> price;
  std::vector<std::optional<double>> sales;
  std::vector<std::optional<double>> favs;
  std::vector<std::optional<double>> reviews;
  std::string gone_time;  // when the item went off the shelf; empty while on sale
};

ItemTrendSeries TrendSeriesOf(std::span<const ItemReading> readings);

}  // namespace qinghe
