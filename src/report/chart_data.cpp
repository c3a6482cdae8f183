/*
 * Turns item records within a date range into chart data: per-shop arrival counts by day or month,
 * and a histogram of parsed prices. ChartBuilder fixes its buckets from the two dates when it is
 * constructed. Add is then called once per item and Finish once at the end; BuildChartData runs
 * that sequence over a vector. Add tallies each in-range item under its shop and collects its
 * price, counting items out of range or without a readable price separately. Finish ranks the
 * shops, merges those past the series limit into one others series, and hands the prices to
 * BuildPriceHistogram, which picks round bin widths and may split off the top prices into an
 * overflow bin.
 */
#include "report/chart_data.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "base/date_time.h"

namespace qinghe {
namespace {

constexpr int kMaxPriceBins = 20;

// Reads the fixed positions of "yyyy-MM-dd", so the text must hold at least ten characters; a
// field that does not parse stays 0.
std::chrono::year_month_day DateOf(std::string_view date) {
  int y = 0;
  unsigned m = 0;
  unsigned d = 0;
  std::from_chars(date.data(), date.data() + 4, y);
  std::from_chars(date.data() + 5, date.data() + 7, m);
  std::from_chars(date.data() + 8, date.data() + 10, d);
  return std::chrono::year_month_day{std::chrono::year{y}, std::chrono::month{m},
                                     std::chrono::day{d}};
}

std::string DayText(std::chrono::year_month_day date) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

std::string MonthText(std::chrono::year_month month) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u", static_cast<int>(month.year()),
                static_cast<unsigned>(month.month()));
  return text;
}

// The smallest round width (1, 2, 2.5 or 5 times a power of ten) not below `raw`.
double RoundWidth(double raw) {
  // For raw 9.25 the power is 1 and the first step reaching it is 10, giving width 10; for raw 0.5
  // the power is 0.1 and step 5 gives 0.5. The 1e-12 slack lets a raw width that is already round
  // keep its own step despite rounding.
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double step : {1.0, 2.0, 2.5, 5.0, 10.0}) {
    if (step * power >= raw * (1 - 1e-12)) return step * power;
  }
  return 10.0 * power;
}

// A bin edge as text: no trailing zeros, at most two decimals.
std::string EdgeText(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", value);
  // %.2f always prints a point, so stripping zeros stops there: 10.00 becomes "10" and 2.50
  // becomes "2.5".
  std::string edge = text;
  while (edge.back() == '0') edge.pop_back();
  if (edge.back() == '.') edge.pop_back();
  if (edge == "-0") edge = "0";
  return edge;
}

}  // namespace

std::optional<double> ParsePriceText(std::string_view text) {
  // Strips any run of leading spaces, dollar signs, yen signs (the two-byte ¥ or the three-byte
  // fullwidth ￥) and full-width spaces, in any order.
  for (;;) {
    if (text.starts_with(" ") || text.starts_with("$")) {
      text.remove_prefix(1);
    } else if (text.starts_with("¥") || text.starts_with("￥") || text.starts_with("　")) {
      text.remove_prefix(text.starts_with("¥") ? std::string_view("¥").size() : 3);
    } else {
      break;
    }
  }
  if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text.front())) ||
                        (text.front() == '.' && text.size() > 1))) {
    return std::nullopt;
  }
  // Text after the number is ignored, so "¥12.50起" gives 12.5. The fixed format reads no exponent,
  // and the check above already rejects a sign.
  double value = 0;
  const auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (ec != std::errc() || !std::isfinite(value)) return std::nullopt;
  return value;
}

PriceHistogram BuildPriceHistogram(std::vector<double> prices) {
  PriceHistogram histogram;
  histogram.priced = static_cast<int>(prices.size());
  if (prices.empty()) return histogram;
  std::sort(prices.begin(), prices.end());
  const std::size_t n = prices.size();
  const double lowest = prices.front();
  const double highest = prices.back();

  double top = highest;
  bool overflow = false;
  // Applies only with at least 100 prices. p99 is the price at rank ceil(0.99 n), which is index
  // 98 for n = 100. When the highest price is more than twice p99, the bins stop at p99 and
  // everything from the last edge up goes into one overflow bin, so a few extreme prices do not
  // stretch every bin.
  if (n >= 100) {
    const double p99 =
        prices[static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(n))) - 1];
    if (p99 > lowest && highest > 2 * p99) {
      top = p99;
      overflow = true;
    }
  }

  // Sturges-style count: 8 prices give ceil(log2 8) + 1 = 4 target bins and 1000 give 11, capped
  // at kMaxPriceBins.
  const int target = std::clamp(static_cast<int>(std::ceil(std::log2(static_cast<double>(n)))) + 1,
                                1, kMaxPriceBins);
  const double span = top - lowest;
  // When all prices are equal the width comes from a tenth of the price, at least 0.01: all prices
  // 5 give width 0.5 and the single bin 5-5.5.
  const double width = RoundWidth(span > 0 ? span / target : std::max(std::abs(lowest) / 10, 0.01));
  // The small slack keeps a price on an edge (0.35 / 0.05 = 6.9999...) in the bin it opens.
  const double first = std::floor(lowest / width + 1e-9) * width;
  const double steps = (top - first) / width;
  // Example: prices 3 to 40 with width 10 give first 0 and steps 4. regular starts at 5 and drops
  // to 4 below, and the price 40 is clamped into the bin 30-40.
  int regular = static_cast<int>(std::floor(steps + 1e-9)) + 1;
  // Without an overflow bin the last bin is closed, so a top price on an edge needs no bin of
  // its own.
  if (!overflow && regular > 1 && std::abs(steps - std::round(steps)) < 1e-9) --regular;
  regular = std::max(regular, 1);
  const double edge = first + regular * width;

  histogram.bin_width = width;
  for (int b = 0; b < regular; ++b) {
    PriceBin bin;
    bin.low = first + b * width;
    bin.high = first + (b + 1) * width;
    bin.label = EdgeText(bin.low) + "-" + EdgeText(bin.high);
    histogram.bins.push_back(std::move(bin));
  }
  std::size_t beyond = 0;
  for (const double price : prices) {
    // The same slack as at the edges keeps a price equal to the edge, despite rounding, in the
    // overflow bin.
    if (overflow && price >= edge - width * 1e-9) {
      ++beyond;
      continue;
    }
    const int index =
        std::clamp(static_cast<int>(std::floor((price - first) / width + 1e-9)), 0, regular - 1);
    ++histogram.bins[static_cast<std::size_t>(index)].count;
  }
  // The overflow bin runs from the last regular edge to the highest price and is labelled "≥edge".
  if (overflow) {
    PriceBin bin;
    bin.low = edge;
    bin.high = highest;
    bin.overflow = true;
    bin.count = static_cast<int>(beyond);
    bin.label = "≥" + EdgeText(edge);
    histogram.bins.push_back(std::move(bin));
  }
  return histogram;
}

ChartBuilder::ChartBuilder(std::string_view start_date, std::string_view end_date) {
  const std::optional<std::string> start = DatePartOf(start_date);
  const std::optional<std::string> end = DatePartOf(end_date);
  // Invalid dates, or a start after the end, leave no categories; BucketOf then rejects every item
  // and Add counts each one as out of range.
  if (!start || !end || *start > *end) return;
  start_ = *start;
  end_ = *end;
  const std::chrono::sys_days first{DateOf(*start)};
  const std::chrono::sys_days last{DateOf(*end)};
  const auto days = (last - first).count() + 1;
  // A range of up to kMaxDailyBuckets days gets one category per day. A longer range gets one
  // category per calendar month, "yyyy-MM", from the start's month to the end's.
  if (days <= kMaxDailyBuckets) {
    bucket_ = ArrivalBucket::kDay;
    for (std::chrono::sys_days day = first; day <= last; day += std::chrono::days{1}) {
      categories_.push_back(DayText(std::chrono::year_month_day{day}));
    }
  } else {
    bucket_ = ArrivalBucket::kMonth;
    const std::chrono::year_month_day a{first};
    const std::chrono::year_month_day b{last};
    const std::chrono::year_month end_month{b.year(), b.month()};
    for (std::chrono::year_month m{a.year(), a.month()}; m <= end_month;
         m += std::chrono::months{1}) {
      categories_.push_back(MonthText(m));
    }
  }
  for (std::size_t i = 0; i < categories_.size(); ++i) category_index_.emplace(categories_[i], i);
}

std::optional<std::size_t> ChartBuilder::BucketOf(std::string_view time) const {
  const std::optional<std::string> date = DatePartOf(time);
  // Comparing the zero-padded date texts orders them as dates; a month key is the first seven
  // characters of the date.
  if (!date || categories_.empty() || *date < start_ || *date > end_) return std::nullopt;
  const std::string key = bucket_ == ArrivalBucket::kDay ? *date : date->substr(0, 7);
  const auto found = category_index_.find(key);
  if (found == category_index_.end()) return std::nullopt;
  return found->second;
}

void ChartBuilder::Add(const ItemRecord& item) {
  const std::optional<std::size_t> bucket = BucketOf(item.listed_at);
  if (!bucket) {
    ++out_of_range_;
    return;
  }
  // A shop without a seller id is keyed by its name behind a newline, which keeps name keys apart
  // from id keys; Finish turns such a key back into an empty id.
  const std::string key = item.seller_id.empty() ? "\n" + item.shop_name : item.seller_id;
  auto [it, inserted] = shops_.try_emplace(key);
  ShopTally& tally = it->second;
  if (inserted) {
    tally.label = item.shop_name.empty() ? item.seller_id : item.shop_name;
    tally.counts.assign(categories_.size(), 0);
  }
  ++tally.counts[*bucket];
  ++tally.total;

  // Only in-range items reach this point, so the price histogram covers the same items as the
  // arrival counts.
  if (const std::optional<double> price = ParsePriceText(item.price)) {
    prices_.push_back(*price);
  } else {
    ++unpriced_;
  }
}

ChartData ChartBuilder::Finish() const {
  ChartData data;
  data.out_of_range = out_of_range_;
  ArrivalChart& chart = data.arrivals;
  chart.bucket = bucket_;
  chart.categories = categories_;
  chart.totals.assign(categories_.size(), 0);

  std::vector<std::pair<std::string, const ShopTally*>> order;
  order.reserve(shops_.size());
  for (const auto& [key, tally] : shops_) order.emplace_back(key, &tally);
  // Busiest first; equal totals by name, then by id, so the order never depends on table order.
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
    if (a.second->total != b.second->total) return a.second->total > b.second->total;
    if (a.second->label != b.second->label) return a.second->label < b.second->label;
    return a.first < b.first;
  });

  ArrivalSeries others;
  others.label = kOtherShopsLabel;
  others.counts.assign(categories_.size(), 0);
  // Every shop adds to the per-category totals. The first kMaxShopSeries shops of the ranking get
  // their own series, and the rest are summed into the others series, which is appended only when
  // it holds an item.
  for (std::size_t i = 0; i < order.size(); ++i) {
    const ShopTally& tally = *order[i].second;
    for (std::size_t b = 0; b < tally.counts.size(); ++b) chart.totals[b] += tally.counts[b];
    chart.total += tally.total;
    if (i < static_cast<std::size_t>(kMaxShopSeries)) {
      const std::string& key = order[i].first;
      chart.series.push_back(
          {key.starts_with('\n') ? std::string() : key, tally.label, tally.counts, tally.total});
    } else {
      for (std::size_t b = 0; b < tally.counts.size(); ++b) others.counts[b] += tally.counts[b];
      others.total += tally.total;
    }
  }
  if (others.total > 0) chart.series.push_back(std::move(others));

  // Finish is const, so the histogram receives a copy of prices_ and its sorting leaves the
  // collected order untouched.
  data.prices = BuildPriceHistogram(prices_);
  data.prices.unpriced = unpriced_;
  return data;
}

ChartData BuildChartData(const std::vector<ItemRecord>& items, std::string_view start_date,
                         std::string_view end_date) {
  ChartBuilder builder(start_date, end_date);
  for (const ItemRecord& item : items) builder.Add(item);
  return builder.Finish();
}

}  // namespace qinghe
