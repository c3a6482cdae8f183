// The baseline items and the per-shop route facts on the server (store/item_baseline_store.h,
// store/shop_route_store.h): the same rules as on sj.db, the tables made by the schema.
#include <string>

#include "pgstore/pg_connection.h"
#include "pgstore/postgres_store.h"

namespace qinghe {
namespace {

// The first column of the first row, empty when there is none or it is NULL.
std::string FirstText(const PgResult& rows) {
  return rows.Rows() > 0 ? rows.Text(0, 0) : std::string();
}

}  // namespace

bool PostgresStore::MarkBaselineItem(std::string_view item_id, std::string_view shop_id,
                                     std::string_view now) {
  return connection_
      ->Run(R"(INSERT INTO qinghe_item_baseline ("itemId", "shopId", time) VALUES ($1, $2, $3)
               ON CONFLICT ("itemId") DO UPDATE SET "shopId" = excluded."shopId",
                 time = excluded.time)",
            {item_id, shop_id, now})
      .Ok();
}

bool PostgresStore::IsBaselineItem(std::string_view item_id) {
  return connection_->Run(R"(SELECT 1 FROM qinghe_item_baseline WHERE "itemId" = $1)", {item_id})
             .Rows() > 0;
}

std::unordered_set<std::string> PostgresStore::BaselineItemIds() {
  const PgResult rows = connection_->Run(R"(SELECT "itemId" FROM qinghe_item_baseline)");
  std::unordered_set<std::string> ids;
  for (int r = 0; r < rows.Rows(); ++r) ids.insert(rows.Text(r, 0));
  return ids;
}

std::string PostgresStore::ShopMarketId(std::string_view seller_id) {
  return FirstText(
      connection_->Run(R"(SELECT "shopId" FROM qinghe_shop_route WHERE id = $1)", {seller_id}));
}

bool PostgresStore::SetShopMarketId(std::string_view seller_id, std::string_view shop_id) {
  return connection_
      ->Run(R"(INSERT INTO qinghe_shop_route (id, "shopId") VALUES ($1, $2)
               ON CONFLICT (id) DO UPDATE SET "shopId" = excluded."shopId")",
            {seller_id, shop_id})
      .Ok();
}

std::string PostgresStore::ShopListRoute(std::string_view seller_id) {
  return FirstText(
      connection_->Run("SELECT list_route FROM qinghe_shop_route WHERE id = $1", {seller_id}));
}

bool PostgresStore::SetShopListRoute(std::string_view seller_id, std::string_view route) {
  return connection_
      ->Run(R"(INSERT INTO qinghe_shop_route (id, list_route) VALUES ($1, $2)
               ON CONFLICT (id) DO UPDATE SET list_route = excluded.list_route)",
            {seller_id, route})
      .Ok();
}

}  // namespace qinghe
