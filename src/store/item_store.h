#pragma once

#include <string_view>

#include "store/store_types.h"

namespace qinghe {

class Store;

// The row of a new item read from a new-arrival list. `picture` is the address as the answer
// gives it (protocol-relative); the row's itemPic is "http:" + picture. `time` is the publish
// time text already converted; sjtime is its date part ("yyyy-MM-dd"), or empty when `time` does
// not begin with a valid date. tjtime = now. The detail columns stay empty.
ItemRecord NewItemRecord(std::string_view item_id, std::string_view picture,
                         std::string_view shop_name, std::string_view shop_id,
                         std::string_view title, std::string_view time, std::string_view price,
                         std::string_view now);

// Stores that new item (Store::InsertItem). True also when the insert finds the item stored
// already (another run stored it since the caller looked), so two runs walking one shop at once
// both go on; false when dpjk_cp cannot be opened or written.
bool InsertNewItem(Store& store, std::string_view item_id, std::string_view picture,
                   std::string_view shop_name, std::string_view shop_id, std::string_view title,
                   std::string_view time, std::string_view price, std::string_view now);

}  // namespace qinghe
