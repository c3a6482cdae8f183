#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

namespace qinghe {

class LocalDb;

// Items the marketplace reports deleted or off the shelf, kept in sj.db in our own table
// qinghe_item_state(itemId TEXT PRIMARY KEY, gone INTEGER, gone_time TEXT, reason TEXT) beside
// dpjk_cp, whose rows and columns stay as they are. The table is created by the first write;
// until then no item is gone.

// Marks the item gone at `now` (a full time stamp) with the gateway's words for it, and in the
// same transaction gives the item history a last reading with gone = 1. False when the store is
// closed or a write fails (then neither is kept).
bool MarkItemGone(LocalDb& db, std::string_view item_id, std::string_view reason,
                  std::string_view now);

// True when the item was marked gone.
bool IsItemGone(LocalDb& db, std::string_view item_id);

// The ids of every item marked gone (few: read once per list load).
std::unordered_set<std::string> GoneItemIds(LocalDb& db);

}  // namespace qinghe
