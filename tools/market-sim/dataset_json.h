#pragma once

#include <string>

#include "sim_context.h"

namespace qinghe::sim {

// The data set as JSON for tests that compare what a client stored with what the
// marketplace offered: every shop with its items (ids, titles, prices, the list's time field,
// the local time text and days before today) and its counts of items first listed today,
// yesterday and in the six days before today (yesterday included, as the shop list counts
// them), plus the search candidates.
std::string DatasetJson(const SimContext& ctx);

}  // namespace qinghe::sim
