#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qinghe {

class LocalDb;

// What the item history says about items: how their counts moved over the last week, and which
// new items gain fastest.

// The change of an item's counts between its newest reading and the newest reading at least
// seven days older than that. A count missing from either reading has no change.
struct ItemTrend {
  std::optional<double> sales;
  std::optional<double> favs;
  std::optional<double> reviews;

  bool operator==(const ItemTrend&) const = default;
};

inline constexpr int kTrendDays = 7;

// The trends of the given items, by item id; an item without a reading at least seven days older
// than its newest has no entry.
std::unordered_map<std::string, ItemTrend> ItemTrends(LocalDb& db,
                                                      std::span<const std::string> item_ids);

enum class GainMetric { kFavs, kSales, kReviews };

// Which items the ranking looks at: first read between `first_seen_from` and `first_seen_to`
// (full time stamps, both included), of the given shops (seller ids; empty: every shop).
struct HotItemQuery {
  std::string first_seen_from;
  std::string first_seen_to;
  std::vector<std::string> shop_ids;
  GainMetric metric = GainMetric::kFavs;
  std::size_t limit = 20;
};

// One ranked item: its stored row's title, shop and picture, the newest price text, when it was
// first read, and how much the chosen count gained from the first to the newest reading while
// on sale, in all and per day (the days between the two readings, at least one).
struct HotItem {
  std::string item_id;
  std::string title;
  std::string shop_name;
  std::string shop_id;
  std::string picture;
  std::string price_text;
  std::string first_seen;
  std::string last_read;
  double gain = 0;
  double gain_per_day = 0;

  bool operator==(const HotItem&) const = default;
};

// The items of the query with the most gain per day first (ties: the larger total gain, then the
// item id), at most `limit`. Items whose count is missing in the first or newest reading are left
// out. Empty when the store is closed or has no history.
std::vector<HotItem> HotNewItems(LocalDb& db, const HotItemQuery& query);

// The metric's name on the command line and in the window's switch: "favs", "sales", "reviews".
std::optional<GainMetric> GainMetricNamed(std::string_view name);

}  // namespace qinghe
