#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

namespace qinghe {

class LocalDb;

// Items found on a shop's first walk of a list that gives no listing time: their stored time is
// only when the program first saw them, so they are the shop's baseline, not news. Kept in our
// own table qinghe_item_baseline(itemId TEXT PRIMARY KEY, shopId TEXT, time TEXT) beside
// dpjk_cp (shopId: the shop's seller id, as dpjk_cp's id; time: when it was marked). The
// shop counts of today, yesterday and the last seven days leave these items out, and so do
// alerts. In sj.db the table is created by the first mark; the server store has it from its
// schema.

// Marks the item as part of its shop's baseline. False when the store is closed or the write
// fails.
bool MarkBaselineItem(LocalDb& db, std::string_view item_id, std::string_view shop_id,
                      std::string_view now);

// True when the item was marked as baseline.
bool IsBaselineItem(LocalDb& db, std::string_view item_id);

// The ids of every baseline item (read once per list load or alert pass).
std::unordered_set<std::string> BaselineItemIds(LocalDb& db);

}  // namespace qinghe
