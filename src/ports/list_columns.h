#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "ports/cell_text.h"
#include "ports/list_column_names.h"
#include "ports/list_rows.h"

namespace qinghe {

// The one mapping from a row record to its cells: the window's model and the in-memory screen
// of the command line and the tests both take their cells from here.

// The texts of a row's cells by column; cell 0 stays empty (the list numbers its rows).
using RowCells = std::array<std::string, kListColumnCount>;

// A count as the list shows it: decimal, or empty when not counted yet.
inline std::string CountText(const std::optional<std::int64_t>& count) {
  return count ? std::to_string(*count) : std::string();
}

inline RowCells ShopRowCells(const ShopListRow& row) {
  RowCells cells;
  cells[ColumnIndex(ShopColumn::kName)] = row.name;
  cells[ColumnIndex(ShopColumn::kArea)] = row.area;
  cells[ColumnIndex(ShopColumn::kTotalSold)] = row.total_sold;
  cells[ColumnIndex(ShopColumn::kId)] = row.id;
  cells[ColumnIndex(ShopColumn::kLogo)] = row.logo;
  cells[ColumnIndex(ShopColumn::kAllCount)] = CountText(row.counts.all);
  cells[ColumnIndex(ShopColumn::kTodayCount)] = CountText(row.counts.today);
  cells[ColumnIndex(ShopColumn::kYesterdayCount)] = CountText(row.counts.yesterday);
  cells[ColumnIndex(ShopColumn::kWeekCount)] = CountText(row.counts.last_seven_days);
  cells[ColumnIndex(ShopColumn::kAutoUpdate)] = row.auto_update;
  cells[ColumnIndex(ShopColumn::kAddedTime)] = row.added_time;
  cells[ColumnIndex(ShopColumn::kRefreshedTime)] = row.refreshed_time;
  return cells;
}

inline RowCells ItemRowCells(const ItemListRow& row) {
  RowCells cells;
  cells[ColumnIndex(ItemColumn::kItemId)] = row.item_id;
  cells[ColumnIndex(ItemColumn::kTitle)] = row.title;
  cells[ColumnIndex(ItemColumn::kShopName)] = row.shop_name;
  cells[ColumnIndex(ItemColumn::kPrice)] = row.price;
  cells[ColumnIndex(ItemColumn::kPriceText)] = row.price_text;
  cells[ColumnIndex(ItemColumn::kSellCount)] = row.sell_count;
  cells[ColumnIndex(ItemColumn::kReviewCount)] = row.review_count;
  cells[ColumnIndex(ItemColumn::kFavCount)] = row.fav_count;
  cells[ColumnIndex(ItemColumn::kDays)] = row.days;
  cells[ColumnIndex(ItemColumn::kTime)] = row.time;
  cells[ColumnIndex(ItemColumn::kRefreshedTime)] = row.refreshed_time;
  cells[ColumnIndex(ItemColumn::kPictureAddress)] = row.picture_address;
  cells[ColumnIndex(ItemColumn::kSalesTrend)] = row.sales_trend;
  cells[ColumnIndex(ItemColumn::kFavTrend)] = row.fav_trend;
  cells[ColumnIndex(ItemColumn::kReviewTrend)] = row.review_trend;
  return cells;
}

// The cells a shop's new counts and refresh time change.
inline CellTexts ShopCountCells(const ShopCounts& counts, const std::string& refreshed_time) {
  return {{ShopColumn::kAllCount, CountText(counts.all)},
          {ShopColumn::kTodayCount, CountText(counts.today)},
          {ShopColumn::kYesterdayCount, CountText(counts.yesterday)},
          {ShopColumn::kWeekCount, CountText(counts.last_seven_days)},
          {ShopColumn::kRefreshedTime, refreshed_time}};
}

}  // namespace qinghe
