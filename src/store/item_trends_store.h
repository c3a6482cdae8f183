#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/date_time.h"
#include "store/store_types.h"

namespace qinghe {

// What the item history says about items, the same on every engine: how their counts moved over
// the last week (the trend rule) and which new items gain fastest (the ranking).

inline constexpr int kTrendDays = 7;

// The counts of one reading, as the trend needs them.
struct TrendCounts {
  std::string_view time;
  std::optional<double> sales;
  std::optional<double> reviews;
  std::optional<double> favs;
};

inline std::optional<double> TrendDifference(const std::optional<double>& newer,
                                             const std::optional<double>& older) {
  if (!newer || !older) return std::nullopt;
  return *newer - *older;
}

// The change of an item's counts between its newest reading and the newest reading at least
// seven days older than that; a count missing from either reading has no change. `next` gives
// the item's readings newest first, nothing at the end (a reading's time need stay valid only
// until the next call); it stops at the first reading old enough.
template <typename Next>
std::optional<ItemTrend> TrendOf(Next&& next) {
  const std::optional<TrendCounts> newest = next();
  if (!newest) return std::nullopt;
  const auto newest_time = DateTime::Parse(newest->time);
  if (!newest_time) return std::nullopt;
  const std::string until = FullTimestamp(newest_time->AddDays(-kTrendDays));
  while (const std::optional<TrendCounts> older = next()) {
    if (older->time > until) continue;
    return ItemTrend{TrendDifference(newest->sales, older->sales),
                     TrendDifference(newest->favs, older->favs),
                     TrendDifference(newest->reviews, older->reviews)};
  }
  return std::nullopt;
}

// The trends of the items of `readings`, grouped by item, each item's readings newest first.
std::unordered_map<std::string, ItemTrend> TrendsOfReadings(std::span<const ItemReading> readings);

// Gain per day for each candidate (the days between its first and newest reading, at least one),
// then the best `limit`: the most gain per day first, ties the larger total gain, then the item
// id.
std::vector<HotItem> RankHotItems(std::vector<HotItem> candidates, std::size_t limit);

// The metric's name on the command line and in the window's switch: "favs", "sales", "reviews".
std::optional<GainMetric> GainMetricNamed(std::string_view name);

}  // namespace qinghe
