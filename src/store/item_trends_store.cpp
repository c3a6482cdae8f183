/*
 * Turns item history readings into per-item trends and ranks hot items by gain per day, with
 * TrendsOfReadings feeding TrendOf one item's readings through a generator.
 */
#include "store/item_trends_store.h"

#include <algorithm>

namespace qinghe {
namespace {

double DaysBetween(std::string_view from, std::string_view to) {
  const auto a = DateTime::Parse(from);
  const auto b = DateTime::Parse(to);
  // An unparseable time or a span under a day counts as one day: a gain of 30 over half a day is
  // 30 per day, and over three days it is 10.
  if (!a || !b) return 1;
  return std::max(1.0, b->AutomationDate() - a->AutomationDate());
}

}  // namespace

std::unordered_map<std::string, ItemTrend> TrendsOfReadings(std::span<const ItemReading> readings) {
  std::unordered_map<std::string, ItemTrend> trends;
  std::size_t at = 0;
  while (at < readings.size()) {
    const std::string& item_id = readings[at].item_id;
    const auto whole = [](const std::optional<std::int64_t>& n) {
      return n ? std::optional<double>(static_cast<double>(*n)) : std::nullopt;
    };
    // TrendOf may stop before the item's last reading, which is why the loop below advances `at`
    // past the whole group itself rather than reusing i.
    std::size_t i = at;
    // The generator ends at the first reading of another item, so TrendOf never looks past the
    // current item; the readings must be grouped by item and newest first within each.
    if (std::optional<ItemTrend> trend = TrendOf([&]() -> std::optional<TrendCounts> {
          if (i >= readings.size() || readings[i].item_id != item_id) return std::nullopt;
          const ItemReading& r = readings[i++];
          return TrendCounts{r.time, r.sales, whole(r.reviews), whole(r.favs)};
        })) {
      trends.emplace(item_id, *trend);
    }
    while (at < readings.size() && readings[at].item_id == item_id) ++at;
  }
  return trends;
}

// Gain per day for each candidate, then the best `limit` in rank order.
std::vector<HotItem> RankHotItems(std::vector<HotItem> candidates, std::size_t limit) {
  for (HotItem& hot : candidates) {
    hot.gain_per_day = hot.gain / DaysBetween(hot.first_seen, hot.last_read);
  }
  const auto before = [](const HotItem& a, const HotItem& b) {
    if (a.gain_per_day != b.gain_per_day) return a.gain_per_day > b.gain_per_day;
    if (a.gain != b.gain) return a.gain > b.gain;
    return a.item_id < b.item_id;
  };
  const std::size_t kept = std::min(limit, candidates.size());
  std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(kept),
                    candidates.end(), before);
  candidates.resize(kept);
  return candidates;
}

std::optional<GainMetric> GainMetricNamed(std::string_view name) {
  if (name == "favs") return GainMetric::kFavs;
  if (name == "sales") return GainMetric::kSales;
  if (name == "reviews") return GainMetric::kReviews;
  return std::nullopt;
}

}  // namespace qinghe
