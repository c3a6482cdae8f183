#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/records.h"

namespace qinghe {

class LocalDb;

// The zdxz of the first shop (lowest row id) with that id, as stored now; nullopt when no shop has
// that id or dpjk_dp cannot be read.
std::optional<std::string> ShopAutoUpdate(LocalDb& db, std::string_view shop_id);

// ListShops that tells a damaged table from a missing one: nullopt with `error` empty when
// dpjk_dp cannot be opened, nullopt with `error` naming the file and SQLite's reason when it
// cannot be read to its end (rows up to a damaged page are not the shop list).
std::optional<std::vector<ShopRecord>> ReadShopList(LocalDb& db, std::string* error);

}  // namespace qinghe
