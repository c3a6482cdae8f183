/*
 * Tests the report chart builders. BuildChartData counts item arrivals per day or per month, per
 * shop, within a date range: the ten busiest shops get their own series, the rest go to 其他, and
 * items outside the range or with unreadable times are counted as out of range. ParsePriceText
 * reads the leading number of a price text. BuildPriceHistogram puts prices into round-edged bins,
 * with an overflow bin for rare outliers. Item builds records with only the shop, time and price
 * fields set, and Labels and Bins reduce the results to vectors that can be compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/chart_data.h"

namespace qinghe {
namespace {

// The price defaults to "10", so every record has a price unless one is given.
ItemRecord Item(std::string shop_id, std::string shop_name, std::string time,
                std::string price = "10") {
  ItemRecord item;
  item.seller_id = std::move(shop_id);
  item.shop_name = std::move(shop_name);
  item.listed_at = std::move(time);
  item.price = std::move(price);
  return item;
}

// Series labels in chart order.
std::vector<std::string> Labels(const ArrivalChart& chart) {
  std::vector<std::string> labels;
  for (const ArrivalSeries& s : chart.series) labels.push_back(s.label);
  return labels;
}

TEST(ArrivalChart, TenBusiestShopsStackedPerDayAndTheRestAsOthers) {
  // Shop k (k = 1..12) lists k items on 2024-03-02 and one on 2024-03-03; shop 12 is busiest.
  std::vector<ItemRecord> items;
  // Shop k has k + 1 items in range: day two totals 1 + … + 12 = 78, day three totals 12, and the
  // whole range totals 90.
  for (int k = 1; k <= 12; ++k) {
    const std::string id = std::to_string(1000 + k);
    const std::string name = "店" + std::to_string(k);
    for (int i = 0; i < k; ++i) items.push_back(Item(id, name, "2024-03-02 10:00:00"));
    items.push_back(Item(id, name, "2024-03-03 23:59:59"));
  }
  // Outside the range or without a readable time: left out and counted as such.
  items.push_back(Item("1012", "店12", "2024-02-29 23:59:59"));
  // Four items are out of range: one before the start, one after the end, one with an empty time
  // and one with an unreadable time.
  items.push_back(Item("1012", "店12", "2024-03-04 00:00:00"));
  items.push_back(Item("1012", "店12", ""));
  items.push_back(Item("1012", "店12", "昨天"));

  // The start's time of day is ignored, so the first category is 2024-03-01.
  const ChartData data = BuildChartData(items, "2024-03-01 08:15:00", "2024-03-03");
  const ArrivalChart& chart = data.arrivals;
  EXPECT_EQ(chart.bucket, ArrivalBucket::kDay);
  EXPECT_EQ(chart.categories, (std::vector<std::string>{"2024-03-01", "2024-03-02", "2024-03-03"}));
  EXPECT_EQ(Labels(chart), (std::vector<std::string>{"店12", "店11", "店10", "店9", "店8", "店7",
                                                     "店6", "店5", "店4", "店3", "其他"}));
  EXPECT_EQ(chart.series[0].shop_id, "1012");
  // Shop 12 has 12 items on day two and 1 on day three: a total of 13.
  EXPECT_EQ(chart.series[0].counts, (std::vector<int>{0, 12, 1}));
  EXPECT_EQ(chart.series[0].total, 13);
  // 其他 = shops 1 and 2: 1 + 2 items on the 2nd, two on the 3rd.
  EXPECT_EQ(chart.series.back().shop_id, "");
  EXPECT_EQ(chart.series.back().counts, (std::vector<int>{0, 3, 2}));
  EXPECT_EQ(chart.totals, (std::vector<int>{0, 78, 12}));
  EXPECT_EQ(chart.total, 90);
  EXPECT_EQ(data.out_of_range, 4);
  EXPECT_FALSE(data.Empty());
}

TEST(ArrivalChart, OneShopIsOneSeriesAndTiesAreOrderedByName) {
  const ChartData one = BuildChartData(
      {Item("7", "乙店", "2024-03-01 00:00:00"), Item("7", "乙店", "2024-03-01 12:00:00")},
      "2024-03-01", "2024-03-01");
  ASSERT_EQ(one.arrivals.series.size(), 1u);
  // Two items on the same day fill one category of the single series.
  EXPECT_EQ(one.arrivals.series[0].counts, std::vector<int>{2});

  // Equal totals never depend on the table order.
  const std::vector<ItemRecord> forward = {Item("2", "b店", "2024-03-01"),
                                           Item("1", "a店", "2024-03-01")};
  // The two vectors hold the same items in opposite order, and both must give labels sorted by
  // name.
  const std::vector<ItemRecord> backward = {forward[1], forward[0]};
  EXPECT_EQ(Labels(BuildChartData(forward, "2024-03-01", "2024-03-01").arrivals),
            (std::vector<std::string>{"a店", "b店"}));
  EXPECT_EQ(Labels(BuildChartData(backward, "2024-03-01", "2024-03-01").arrivals),
            (std::vector<std::string>{"a店", "b店"}));
}

TEST(ArrivalChart, EmptyAndReversedRanges) {
  // No items still gives seven zero-filled days, with no series and no price bins.
  const ChartData none = BuildChartData({}, "2024-03-01", "2024-03-07");
  EXPECT_TRUE(none.Empty());
  EXPECT_EQ(none.arrivals.categories.size(), 7u);
  EXPECT_EQ(none.arrivals.totals, std::vector<int>(7, 0));
  EXPECT_TRUE(none.arrivals.series.empty());
  EXPECT_TRUE(none.prices.bins.empty());

  // A start after the end gives no categories, and the one item counts as out of range.
  const ChartData reversed =
      BuildChartData({Item("1", "a", "2024-03-05")}, "2024-03-07", "2024-03-01");
  EXPECT_TRUE(reversed.Empty());
  EXPECT_TRUE(reversed.arrivals.categories.empty());
  EXPECT_EQ(reversed.out_of_range, 1);
}

TEST(ArrivalChart, RangesOverAYearAreCountedPerMonth) {
  const ChartData data = BuildChartData(
      {Item("1", "a", "2023-01-20"), Item("1", "a", "2023-01-03"), Item("1", "a", "2023-12-31"),
       Item("1", "a", "2024-02-29 10:00:00"), Item("1", "a", "2024-03-01")},
      "2023-01-15", "2024-02-29");
  const ArrivalChart& chart = data.arrivals;
  // The range is longer than a year, so it is counted per month: January 2023 through February
  // 2024 makes 14 categories.
  EXPECT_EQ(chart.bucket, ArrivalBucket::kMonth);
  ASSERT_EQ(chart.categories.size(), 14u);
  EXPECT_EQ(chart.categories.front(), "2023-01");
  EXPECT_EQ(chart.categories[11], "2023-12");
  EXPECT_EQ(chart.categories.back(), "2024-02");
  std::vector<int> expected(14, 0);
  // 2023-01-20 lands at index 0, 2023-12-31 at 11 and 2024-02-29 at 13.
  expected[0] = 1;  // 2023-01-03 lies before the range's first day
  expected[11] = 1;
  expected[13] = 1;
  EXPECT_EQ(chart.series.at(0).counts, expected);
  // 2023-01-03 and 2024-03-01 are out of range. A 366-day range (2024 is a leap year) is still
  // counted per day.
  EXPECT_EQ(data.out_of_range, 2);

  // 366 days are still counted per day.
  EXPECT_EQ(BuildChartData({}, "2024-01-01", "2024-12-31").arrivals.categories.size(), 366u);
}

// Currency signs and spaces before the number are skipped; for a range only the first number is
// read; negative values and a bare dot give no price.
TEST(PriceText, LeadingNumberOfThePriceText) {
  const std::pair<std::string, std::optional<double>> cases[] = {
      {"39.90", 39.9},     {"¥39.90-59.90", 39.9}, {" ￥ 8", 8.0},         {"$.5", 0.5},
      {"0", 0.0},          {"", std::nullopt},     {"面议", std::nullopt}, {"-5", std::nullopt},
      {".", std::nullopt}, {"12元", 12.0},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(ParsePriceText(text), value) << text;
}

// Label and count of a bin, comparable with ==.
struct BinView {
  std::string label;
  int count;
  bool operator==(const BinView&) const = default;
};

std::vector<BinView> Bins(const PriceHistogram& histogram) {
  std::vector<BinView> bins;
  for (const PriceBin& b : histogram.bins) bins.push_back({b.label, b.count});
  return bins;
}

TEST(PriceHistogram, RoundBinsCoverEveryPrice) {
  // Width 20: 5, 12 and 18 fall in 0-20; 25 and 33 in 20-40; 47 in 40-60.
  EXPECT_EQ(Bins(BuildPriceHistogram({47, 5, 12, 18, 25, 33})),
            (std::vector<BinView>{{"0-20", 3}, {"20-40", 2}, {"40-60", 1}}));
  // A top price on a bin edge falls in the last bin instead of opening one of its own.
  EXPECT_EQ(
      Bins(BuildPriceHistogram({0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100})),
      (std::vector<BinView>{{"0-20", 2}, {"20-40", 2}, {"40-60", 2}, {"60-80", 2}, {"80-100", 3}}));
  // Equal prices: one bin around them.
  EXPECT_EQ(Bins(BuildPriceHistogram({39.9, 39.9})), (std::vector<BinView>{{"35-40", 2}}));
  // Width 0.05: each price gets its own bin.
  EXPECT_EQ(Bins(BuildPriceHistogram({0.35, 0.42})),
            (std::vector<BinView>{{"0.35-0.4", 1}, {"0.4-0.45", 1}}));
  EXPECT_TRUE(BuildPriceHistogram({}).bins.empty());
}

TEST(PriceHistogram, AFewExtremePricesGoToAnOverflowBin) {
  std::vector<double> prices;
  for (int p = 1; p <= 99; ++p) prices.push_back(p);
  // 1..19 fill 0-20 (19 items), each later bin holds 20, and 100000 goes alone to the ≥100 bin:
  // 100 priced in total.
  prices.push_back(100000);
  const PriceHistogram histogram = BuildPriceHistogram(prices);
  EXPECT_EQ(
      Bins(histogram),
      (std::vector<BinView>{
          {"0-20", 19}, {"20-40", 20}, {"40-60", 20}, {"60-80", 20}, {"80-100", 20}, {"≥100", 1}}));
  EXPECT_TRUE(histogram.bins.back().overflow);
  EXPECT_EQ(histogram.priced, 100);

  // Without such an outlier every price stays in a regular bin.
  prices.back() = 150;
  // With 150 as the top price, no bin is marked overflow.
  for (const PriceBin& bin : BuildPriceHistogram(prices).bins) EXPECT_FALSE(bin.overflow);
}

TEST(PriceHistogram, ChartDataCountsItemsWithoutAPrice) {
  // "19.9" is priced, while "" and "面议" are unpriced; the out-of-range 2023 item counts as
  // neither.
  const ChartData data =
      BuildChartData({Item("1", "a", "2024-03-01", "19.9"), Item("1", "a", "2024-03-01", ""),
                      Item("1", "a", "2024-03-01", "面议"), Item("1", "a", "2023-01-01", "5")},
                     "2024-03-01", "2024-03-01");
  EXPECT_EQ(data.prices.priced, 1);
  EXPECT_EQ(data.prices.unpriced, 2);
}

}  // namespace
}  // namespace qinghe
