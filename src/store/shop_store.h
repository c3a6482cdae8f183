#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/records.h"
#include "store/store_engine.h"

namespace qinghe {

class LocalDb;

// Every text argument named `now` or `ten_days_ago` is a full time stamp "yyyy-MM-dd HH:mm:ss"
// supplied by the caller, so these routines never read the clock.

// Adds a shop found by the shop search: name, area, totalSold, id and logo as given, time = now,
// zdxz = "是", sxtime NULL. False when dpjk_dp cannot be opened or (name, id) is already stored.
bool InsertShop(LocalDb& db, std::string_view name, std::string_view area,
                std::string_view total_sold, std::string_view id, std::string_view logo,
                std::string_view now);

// Stamps sxtime = now on the first shop (lowest row id) with that id.
MarkShopResult MarkShopRefreshed(LocalDb& db, std::string_view shop_id, std::string_view now);

// The shop's sxtime; `ten_days_ago` when the shop is not stored or never refreshed; "假" when
// dpjk_dp cannot be opened (the caller reads that as the earliest date).
std::string ShopRefreshTime(LocalDb& db, std::string_view shop_id, std::string_view ten_days_ago);

// Writes zdxz = value ("是" or "否") on the first shop (lowest row id) with that id. False when
// no shop has that id or the table cannot be opened.
bool SetShopAutoUpdate(LocalDb& db, std::string_view value, std::string_view shop_id);

// Deletes every dpjk_dp row with that id, whatever its name; its items stay in dpjk_cp. True when
// the statement ran, also when no row had that id.
bool DeleteShopRecord(LocalDb& db, std::string_view shop_id);

// Every shop in table order; nullopt when dpjk_dp cannot be opened.
std::optional<std::vector<ShopRecord>> ListShops(LocalDb& db);

}  // namespace qinghe
