#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/records.h"

namespace qinghe {

class LocalDb;

// The item history: sj.db's own table qinghe_item_history beside dpjk_cp, one row per item per
// details reading that changed something. A details refresh writes its row in the same
// transaction as the item's details (StoreItemDetails), marking an item gone writes a last row
// with gone = 1 (MarkItemGone). Keyed by (itemId, time), so an item's readings come in time
// order from the key alone.

struct ItemReading {
  std::string item_id;
  std::string time;                     // "yyyy-MM-dd HH:mm:ss", when the reading was taken
  std::string price_text;               // the promotion price as the details give it
  std::string sales_text;               // the sales text ("1.2万+")
  std::optional<double> sales;          // its number, read as the list's sort keys read it
  std::optional<std::int64_t> reviews;  // review count
  std::optional<std::int64_t> favs;     // favourites count
  bool gone = false;                    // the item was deleted or went off the shelf

  bool operator==(const ItemReading&) const = default;
};

// A reading of the details texts as the gateway gives them: counts read as numbers (万/亿 and a
// trailing "+" understood), a text without a number read as no count.
ItemReading ReadingOfDetails(std::string_view item_id, std::string_view price_text,
                             std::string_view sales_text, std::string_view review_count,
                             std::string_view fav_count, std::string_view time);

// Creates the table when it is missing. Run on open; false when the store is closed or
// read-only.
bool EnsureItemHistoryTable(LocalDb& db);

// Adds the reading unless it equals the item's newest one in every value (price text, sales
// text, reviews, favourites, gone). A reading at the same time as a stored one replaces it.
// Creates the table when missing. Runs inside the caller's transaction.
bool AppendItemReading(LocalDb& db, const ItemReading& reading);

// The last reading of an item going gone at `time`: its newest reading's values (`newest`),
// else those of its stored details (`item`), else none; gone = 1.
ItemReading GoneReading(std::string_view item_id, std::string_view time,
                        const std::optional<ItemReading>& newest,
                        const std::optional<ItemRecord>& item);

// Adds a last reading with gone = 1 at `time`, carrying the item's newest values (its stored
// details when it has no reading yet). Nothing when its newest reading already says gone.
bool AppendGoneReading(LocalDb& db, std::string_view item_id, std::string_view time);

// Every reading of the item, oldest first; empty when there are none or the table is missing.
std::vector<ItemReading> ItemHistory(LocalDb& db, std::string_view item_id);

}  // namespace qinghe
