/*
 * Draws, from a seed, a daily growth plan for every item and applies it to give an item's values
 * on a given day. PlanGrowth takes all numbers from one Rng in shop and item order, so the plan
 * depends on both the seed and the data set's order. ItemOnDay parses the data set's count and
 * price texts, adds day times the daily gain and writes them back as text. GrowthJson lists the
 * plan with the largest favourite gain first.
 */
#include "growth.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <vector>

#include "rng.h"

namespace qinghe::sim {
namespace {

constexpr uint64_t kGrowthSalt = 0x67726f77ULL;  // "grow"

// The count a sales text of the data set stands for: "1.2万+" is 12000, "900+" is 900.
int64_t SalesCount(const std::string& text) {
  // Text that does not start with a number counts 0; whatever follows the number or "万" is
  // ignored.
  double value = 0;
  const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
  if (parsed.ec != std::errc()) return 0;
  const std::string rest(parsed.ptr, text.data() + text.size());
  if (rest.starts_with("万")) value *= 1e4;
  return static_cast<int64_t>(value);
}

// Only leading digits count: "35" gives 35, and anything unparsable gives 0.
int64_t CountOf(const std::string& text) {
  int64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// 1234 cents becomes "12.34".
std::string Money(int64_t cents) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%lld.%02lld", static_cast<long long>(cents / 100),
                static_cast<long long>(cents % 100));
  return buffer;
}

int64_t CentsOf(const std::string& money) {
  const size_t point = money.find('.');
  const int64_t whole = CountOf(money.substr(0, point));
  // The digits after the point are read as an integer and added as cents.
  const int64_t cents = point == std::string::npos ? 0 : CountOf(money.substr(point + 1));
  return whole * 100 + cents;
}

}  // namespace

std::string SalesText(int64_t count) {
  // The fraction is truncated to one digit: 12345 gives "1.2万+" and 10000 gives "1.0万+".
  if (count < 10000) return std::to_string(count);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%lld.%lld万+", static_cast<long long>(count / 10000),
                static_cast<long long>(count % 10000 / 1000));
  return buffer;
}

std::unordered_map<std::string, ItemGrowth> PlanGrowth(const Dataset& data, uint64_t seed) {
  struct Drawn {
    uint64_t order;
    const Item* item;
  };
  std::vector<Drawn> moving;
  std::unordered_map<std::string, ItemGrowth> plan;
  Rng rng(MixSeed(seed, kGrowthSalt));
  const Item* off_shelf = nullptr;
  for (const Shop& shop : data.shops) {
    for (const Item& item : shop.items) {
      ItemGrowth& growth = plan[item.item_id];
      // The chance is drawn only until an item is picked, so later draws depend on when the pick
      // happened. Only shops with an empty special and at least three items qualify.
      if (!off_shelf && shop.special.empty() && shop.items.size() >= 3 && rng.Chance(30)) {
        off_shelf = &item;
      }
      // Still items keep zero sales, reviews and favourites and get no sort key.
      const bool still = rng.Range(0, 7) == 0;
      if (!still) {
        growth.sales_per_day = rng.Range(5, 400);
        growth.reviews_per_day = rng.Range(1, 60);
        moving.push_back({rng.Next(), &item});
      }
      // The price drop is drawn for every item, still ones included, on a day from Range(1, 9).
      if (rng.Range(0, 5) == 0) growth.price_drop_day = static_cast<int>(rng.Range(1, 9));
    }
  }
  // Distinct favourite gains: the items' random order decides who gains most.
  std::sort(moving.begin(), moving.end(),
            [](const Drawn& a, const Drawn& b) { return a.order < b.order; });
  for (size_t rank = 0; rank < moving.size(); ++rank) {
    // The ranks after the random sort give 2, 5, 8, and so on: distinct gains.
    plan[moving[rank].item->item_id].favs_per_day = 2 + 3 * static_cast<int64_t>(rank);
  }
  // The fallback is the first item of the first shop with an empty special that has items. With no
  // such shop, no item goes off the shelf.
  if (!off_shelf) {
    for (const Shop& shop : data.shops) {
      if (shop.special.empty() && !shop.items.empty() && !off_shelf) off_shelf = &shop.items[0];
    }
  }
  if (off_shelf) plan[off_shelf->item_id].off_shelf_day = 6;
  return plan;
}

Item ItemOnDay(const Item& item, const ItemGrowth& growth, int day) {
  // Day 0 or earlier returns the item unchanged.
  if (day <= 0) return item;
  Item out = item;
  out.fav_count = std::to_string(CountOf(item.fav_count) + growth.favs_per_day * day);
  out.rate_count = std::to_string(CountOf(item.rate_count) + growth.reviews_per_day * day);
  // Sales text is rewritten only when sales grow, so still items keep their original spelling.
  // Favourites and reviews are always re-rendered, and non-numeric text becomes "0".
  if (growth.sales_per_day != 0) {
    out.sell_count = SalesText(SalesCount(item.sell_count) + growth.sales_per_day * day);
  }
  if (growth.price_drop_day != 0 && day >= growth.price_drop_day) {
    // Only price_text drops, truncated to cents: "10.00" becomes 1000*85/100 = 850, which is
    // "8.50".
    out.price_text = Money(CentsOf(item.price_text) * 85 / 100);
  }
  return out;
}

std::string GrowthJson(const Dataset& data,
                       const std::unordered_map<std::string, ItemGrowth>& plan) {
  struct Row {
    const Item* item;
    const Shop* shop;
    ItemGrowth growth;
  };
  std::vector<Row> rows;
  for (const Shop& shop : data.shops) {
    for (const Item& item : shop.items) {
      const auto it = plan.find(item.item_id);
      rows.push_back({&item, &shop, it == plan.end() ? ItemGrowth{} : it->second});
    }
  }
  // Equal gains, as among still items, are ordered by item id as strings.
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (a.growth.favs_per_day != b.growth.favs_per_day) {
      return a.growth.favs_per_day > b.growth.favs_per_day;
    }
    return a.item->item_id < b.item->item_id;
  });
  nlohmann::json out = nlohmann::json::array();
  for (const Row& row : rows) {
    out.push_back({{"itemId", row.item->item_id},
                   {"shopId", row.shop->id},
                   {"favsPerDay", row.growth.favs_per_day},
                   {"salesPerDay", row.growth.sales_per_day},
                   {"reviewsPerDay", row.growth.reviews_per_day},
                   {"priceDropDay", row.growth.price_drop_day},
                   {"offShelfDay", row.growth.off_shelf_day}});
  }
  return out.dump();
}

}  // namespace qinghe::sim
