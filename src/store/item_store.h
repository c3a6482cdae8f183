#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "store/records.h"

namespace qinghe {

class LocalDb;

// Every text argument named `now` or `ten_days_ago` is a full time stamp "yyyy-MM-dd HH:mm:ss"
// supplied by the caller, so these routines never read the clock.

// True when dpjk_cp holds an item with that itemId; false also when the table cannot be opened.
bool ItemExists(LocalDb& db, std::string_view item_id);

// Stores a new item read from a new-arrival list. `picture` is the address as the answer gives it
// (protocol-relative); the row's itemPic is "http:" + picture. `time` is the publish time text
// already converted; sjtime is its date part ("yyyy-MM-dd"), or empty when `time` does not begin
// with a valid date. tjtime = now. The detail columns stay NULL. True also when the insert
// finds the item stored already (another run stored it since the caller looked), so two runs
// walking one shop at once both go on; false when dpjk_cp cannot be opened or written.
bool InsertNewItem(LocalDb& db, std::string_view item_id, std::string_view picture,
                   std::string_view shop_name, std::string_view shop_id, std::string_view title,
                   std::string_view time, std::string_view price, std::string_view now);

// The item's sxtime; `ten_days_ago` when the item is not stored or its details were never fetched;
// "假" when dpjk_cp cannot be opened (the caller reads that as the earliest date).
std::string ItemRefreshTime(LocalDb& db, std::string_view item_id, std::string_view ten_days_ago);

// Writes priceText, vagueSellCount, totalCount, favcount and sxtime = now on the stored item,
// and in the same transaction the reading into the item history when it changed something
// (item_history_store.h). False when the item is not stored, the table cannot be opened or
// either write fails (then neither is kept).
bool StoreItemDetails(LocalDb& db, std::string_view item_id, std::string_view price_text,
                      std::string_view vague_sell_count, std::string_view total_count,
                      std::string_view favcount, std::string_view now);

// The whole stored row of one item (the lowest row id with that itemId); nullopt when it is not
// stored or the table cannot be opened.
std::optional<ItemRecord> FindItem(LocalDb& db, std::string_view item_id);

}  // namespace qinghe
