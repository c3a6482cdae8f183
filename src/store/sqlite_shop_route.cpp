/*
 * Stores a market shop id and a list route for each seller id in qinghe_shop_route, and reads
 * either one back. Each setter creates the table when needed and upserts only its own column, so
 * setting one value leaves the other as it was.
 */
#include "store/sqlite_store.h"

#include "store/local_db.h"
#include "store/result_set.h"

namespace qinghe {
namespace {

constexpr std::string_view kRouteTable = "qinghe_shop_route";

constexpr std::string_view kCreateTable =
    "create table if not exists qinghe_shop_route(id TEXT PRIMARY KEY, shopId TEXT, "
    "list_route TEXT)";

// Returns an empty string when the table is missing, the query fails or the seller has no row, so
// callers cannot tell these cases from a stored empty value.
std::string ReadColumn(LocalDb& db, std::string_view sql, std::string_view seller_id) {
  if (!db.HasTable(kRouteTable)) return {};
  ResultSet rows = db.Query(sql, {seller_id});
  if (!rows.IsValid() || !rows.Next()) return {};
  return rows.ReadText(1);
}

}  // namespace

std::string SqliteStore::ShopMarketId(std::string_view seller_id) {
  return ReadColumn(db_, "select shopId from qinghe_shop_route where id=?", seller_id);
}

bool SqliteStore::SetShopMarketId(std::string_view seller_id, std::string_view shop_id) {
  // On a new seller the insert leaves list_route unset, and on an existing one only shopId
  // changes.
  return db_.Execute(kCreateTable) && db_.Execute(
                                          "insert into qinghe_shop_route(id, shopId) values(?, ?) "
                                          "on conflict(id) do update set shopId=excluded.shopId",
                                          {seller_id, shop_id});
}

std::string SqliteStore::ShopListRoute(std::string_view seller_id) {
  return ReadColumn(db_, "select list_route from qinghe_shop_route where id=?", seller_id);
}

bool SqliteStore::SetShopListRoute(std::string_view seller_id, std::string_view route) {
  return db_.Execute(kCreateTable) &&
         db_.Execute(
             "insert into qinghe_shop_route(id, list_route) values(?, ?) "
             "on conflict(id) do update set list_route=excluded.list_route",
             {seller_id, route});
}

}  // namespace qinghe
