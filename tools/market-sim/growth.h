#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "dataset.h"

namespace qinghe::sim {

// How an item's details change as the simulator's clock moves on by whole days: favourites,
// sales and reviews grow by a fixed amount a day, some promotion prices drop once, and one
// item goes off the shelf. Day 0 (the clock the simulator started with) answers the data set's
// own values, so everything that never moves the clock sees the details it always saw.
struct ItemGrowth {
  int64_t favs_per_day = 0;
  int64_t sales_per_day = 0;
  int64_t reviews_per_day = 0;
  int price_drop_day = 0;  // from this day on the promotion price is 15 % lower; 0: never
  int off_shelf_day = 0;   // from this day on the item is off the shelf; 0: never
};

// The growth of every item, by item id; deterministic by the seed. About one item in eight
// stands still (no growth at all); among the others no two gain the same favourites a day, so
// the order of the fastest-growing items is unambiguous. The off-shelf item is one of a regular
// shop's items.
std::unordered_map<std::string, ItemGrowth> PlanGrowth(const Dataset& data, uint64_t seed);

// The item as its details answer it on `day` (0 = the data set's own values). The off-shelf
// state is left to the caller (ItemGrowth::off_shelf_day).
Item ItemOnDay(const Item& item, const ItemGrowth& growth, int day);

// The sales text for a count: below 10,000 the count itself, above it "1.2万+".
std::string SalesText(int64_t count);

// The plan as JSON, fastest favourites first (ties by item id): per item its id, shop id and
// the four numbers of ItemGrowth.
std::string GrowthJson(const Dataset& data,
                       const std::unordered_map<std::string, ItemGrowth>& plan);

}  // namespace qinghe::sim
