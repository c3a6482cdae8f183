#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/store_types.h"

namespace qinghe {

// The series label that gathers every shop beyond the busiest ones.
inline constexpr std::string_view kOtherShopsLabel = "其他";
// How many shops get a series of their own.
inline constexpr int kMaxShopSeries = 10;
// Ranges longer than this many days are counted per month instead of per day.
inline constexpr int kMaxDailyBuckets = 366;

enum class ArrivalBucket { kDay, kMonth };

// New arrivals of one shop (or of the other shops together), one count per bucket.
struct ArrivalSeries {
  std::string shop_id;  // empty for kOtherShopsLabel
  std::string label;    // the shop name
  std::vector<int> counts;
  int total = 0;
};

// New arrivals per day (or per month) over the chosen range, stacked per shop.
struct ArrivalChart {
  ArrivalBucket bucket = ArrivalBucket::kDay;
  std::vector<std::string> categories;  // "yyyy-MM-dd" per day, "yyyy-MM" per month
  std::vector<ArrivalSeries> series;    // busiest shop first; kOtherShopsLabel last
  std::vector<int> totals;              // per bucket, all series together
  int total = 0;
};

struct PriceBin {
  double low = 0;   // inclusive
  double high = 0;  // exclusive; the last regular bin also holds its upper edge
  int count = 0;
  bool overflow = false;  // the bin of the few prices far above the rest: [low, ∞)
  std::string label;      // "50-100", or "≥500" for the overflow bin
};

// Distribution of the items' prices (the price of the new-arrival list).
struct PriceHistogram {
  std::vector<PriceBin> bins;  // ascending; empty when no item has a price
  double bin_width = 0;
  int priced = 0;    // items whose price could be read
  int unpriced = 0;  // items without a readable price
};

struct ChartData {
  ArrivalChart arrivals;
  PriceHistogram prices;
  // Items of the input whose time does not lie in the range (they are left out of both charts).
  int out_of_range = 0;
  bool Empty() const { return arrivals.total == 0; }
};

// The number at the start of a price text: "39.90" → 39.9, "¥39.90-59.90" → 39.9 (the lower
// end of a range). Leading spaces and currency signs (¥, ￥, $) are skipped. Nothing when no
// number follows.
std::optional<double> ParsePriceText(std::string_view text);

// The histogram of a set of prices: bin edges are multiples of a round width (1, 2, 2.5 or 5
// times a power of ten) chosen for about log2(n)+1 bins, at most 20. With 100 prices or more,
// when the highest price is over twice the 99th percentile, the regular bins end just above the
// 99th percentile and the prices beyond go to one overflow bin, so a few extreme prices do not
// squeeze every other item into the first bin.
PriceHistogram BuildPriceHistogram(std::vector<double> prices);

// Gathers the chart data of an analysis range item by item, so the items never need to be held
// together. `start_date` and `end_date` are dates "yyyy-MM-dd" or full time stamps (their date
// part is used); an item counts when the date of its time lies in the range, both ends included.
class ChartBuilder {
 public:
  ChartBuilder(std::string_view start_date, std::string_view end_date);

  void Add(const ItemRecord& item);
  ChartData Finish() const;

 private:
  struct ShopTally {
    std::string label;
    std::vector<int> counts;
    int total = 0;
    std::size_t first_seen = 0;
  };

  std::optional<std::size_t> BucketOf(std::string_view time) const;

  ArrivalBucket bucket_ = ArrivalBucket::kDay;
  std::string start_;  // "yyyy-MM-dd"
  std::string end_;
  std::vector<std::string> categories_;
  std::unordered_map<std::string, std::size_t> category_index_;
  std::unordered_map<std::string, ShopTally> shops_;
  std::vector<double> prices_;
  int unpriced_ = 0;
  int out_of_range_ = 0;
};

// The chart data of a whole set of items.
ChartData BuildChartData(const std::vector<ItemRecord>& items, std::string_view start_date,
                         std::string_view end_date);

}  // namespace qinghe
