/*
 * Hands each shop-lease call to the database's store engine. Without an engine, ClaimDueShops
 * gives nullopt, and RenewShopLease and ReleaseShopLeases give false without touching sj.db.
 */
#include "store/shop_lease.h"

#include "store/local_db.h"
#include "store/store_engine.h"

namespace qinghe {

std::optional<std::vector<ShopRecord>> ClaimDueShops(LocalDb& db, const ShopClaim& claim) {
  const auto engine = db.Engine();
  if (!engine) return std::nullopt;
  return engine->ClaimDueShops(claim);
}

bool RenewShopLease(LocalDb& db, std::string_view owner, std::string_view shop_id,
                    int lease_seconds) {
  const auto engine = db.Engine();
  return engine && engine->RenewLease(owner, shop_id, lease_seconds);
}

bool ReleaseShopLeases(LocalDb& db, std::string_view owner, std::string_view shop_id) {
  const auto engine = db.Engine();
  return engine && engine->ReleaseLeases(owner, shop_id);
}

}  // namespace qinghe
