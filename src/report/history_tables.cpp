/*
 * Turns item readings and the hot-item ranking into export tables and chart series, one row or
 * series entry per element in the order of the given span; missing counts become empty cells.
 */
#include "report/history_tables.h"

#include <cmath>

#include "base/leading_number.h"

namespace qinghe {

std::string CountCell(const std::optional<double>& count) {
  // A missing count and NaN or infinity both give an empty cell instead of a number text.
  if (!count || !std::isfinite(*count)) return {};
  return NumberText(*count);
}

const char* GainMetricCaption(GainMetric metric) {
  switch (metric) {
    case GainMetric::kSales:
      return "销量";
    case GainMetric::kReviews:
      return "评价";
    case GainMetric::kFavs:
      // Favourites, and any value outside the three named ones, fall through to the caption below.
      break;
  }
  return "收藏";
}

namespace {

std::optional<double> AsDouble(const std::optional<std::int64_t>& count) {
  return count ? std::optional<double>(static_cast<double>(*count)) : std::nullopt;
}

}  // namespace

ItemTrendSeries TrendSeriesOf(std::span<const ItemReading> readings) {
  ItemTrendSeries series;
  for (const ItemReading& r : readings) {
    series.times.push_back(r.time);
    series.price.push_back(CountOfText(r.price_text));
    series.sales.push_back(r.sales);
    series.favs.push_back(AsDouble(r.favs));
    series.reviews.push_back(AsDouble(r.reviews));
    // Only the first reading marked gone sets the time, so a later gone reading never moves it.
    if (r.gone && series.gone_time.empty()) series.gone_time = r.time;
  }
  return series;
}

ExportTable ItemHistoryTable(std::span<const ItemReading> readings) {
  ExportTable table;
  table.header = {"读取时间", "促销价", "销量", "销量数值", "评价", "收藏", "状态"};
  table.sheet_name = "历史";
  for (const ItemReading& r : readings) {
    table.rows.push_back({r.time, r.price_text, r.sales_text, CountCell(r.sales),
                          CountCell(AsDouble(r.reviews)), CountCell(AsDouble(r.favs)),
                          r.gone ? "已下架" : "在售"});
  }
  return table;
}

ExportTable HotItemsTable(std::span<const HotItem> items, GainMetric metric) {
  const std::string caption = GainMetricCaption(metric);
  ExportTable table;
  table.header = {"排名",   "宝贝id",   "宝贝标题",       "店铺名称",
                  "促销价", "首次记录", caption + "增长", "日均" + caption + "增长"};
  table.sheet_name = "上新热度榜";
  int rank = 0;
  for (const HotItem& item : items) {
    // Ranks count from 1 in span order; substr(0, 10) keeps the first ten characters, the date of
    // a yyyy-MM-dd stamp, and leaves a shorter text whole.
    table.rows.push_back({std::to_string(++rank), item.item_id, item.title, item.shop_name,
                          item.price_text, item.first_seen.substr(0, 10), CountCell(item.gain),
                          CountCell(item.gain_per_day)});
  }
  return table;
}

}  // namespace qinghe
