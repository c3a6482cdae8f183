#pragma once

#include <string>
#include <string_view>

namespace qinghe {

class LocalDb;

// What the program knows of a shop beyond dpjk_dp, in our own table
// qinghe_shop_route(id TEXT PRIMARY KEY, shopId TEXT, list_route TEXT): id is the seller id (as
// dpjk_dp's id), shopId the marketplace's shop id (today's item list asks by it), list_route the
// route set of the shop's last complete walk ("spec" or "current"). In sj.db created by the
// first write; the server store has it from its schema.

// The shop's marketplace shop id; empty when unknown.
std::string ShopMarketId(LocalDb& db, std::string_view seller_id);
bool SetShopMarketId(LocalDb& db, std::string_view seller_id, std::string_view shop_id);

// The route set of the shop's last complete walk; empty when none was recorded.
std::string ShopListRoute(LocalDb& db, std::string_view seller_id);
bool SetShopListRoute(LocalDb& db, std::string_view seller_id, std::string_view route);

}  // namespace qinghe
