#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "store/records.h"
#include "store/store_engine.h"

namespace qinghe {

class LocalDb;

// Shop leases of several update workers sharing one store on a database server (see
// StoreEngine). On sj.db, which one machine owns, nothing is shared: the claim gives nullopt
// and the lease calls false.

std::optional<std::vector<ShopRecord>> ClaimDueShops(LocalDb& db, const ShopClaim& claim);
bool RenewShopLease(LocalDb& db, std::string_view owner, std::string_view shop_id,
                    int lease_seconds);
// `shop_id` empty: every lease of the owner.
bool ReleaseShopLeases(LocalDb& db, std::string_view owner, std::string_view shop_id = {});

}  // namespace qinghe
