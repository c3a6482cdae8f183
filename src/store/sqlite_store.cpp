#include "store/sqlite_store.h"

#include <string>

#include "store/record_reader.h"

namespace qinghe {

namespace {

std::optional<std::vector<ItemRecord>> ItemRows(ResultSet rows) {
  if (!rows.IsValid()) return std::nullopt;
  std::vector<ItemRecord> items;
  while (rows.Next()) items.push_back(ReadItemRecord(rows));
  return items;
}

}  // namespace

bool SqliteStore::Open(const std::filesystem::path& path, bool create) {
  return db_.Open(path, create);
}

bool SqliteStore::Close() {
  return db_.Close();
}

void SqliteStore::SetBusyTimeout(int milliseconds) {
  db_.SetBusyTimeout(milliseconds);
}

bool SqliteStore::IsOpen() const {
  return db_.IsOpen();
}

std::optional<std::vector<ItemRecord>> SqliteStore::ItemsInRows(std::int64_t after_row,
                                                                std::int64_t upto_row) {
  const std::string after = std::to_string(after_row);
  const std::string upto = std::to_string(upto_row);
  // A range on the row id reads only the rows asked for.
  return ItemRows(db_.Query(
      "SELECT * FROM dpjk_cp WHERE _ROWID_>cast(? as integer) AND _ROWID_<=cast(? as integer) "
      "ORDER BY _ROWID_",
      {after, upto}));
}

std::optional<std::vector<ItemRecord>> SqliteStore::ItemsStoredBetween(std::string_view from,
                                                                       std::string_view to) {
  return ItemRows(db_.Query("SELECT * FROM dpjk_cp WHERE tjtime>=? AND tjtime<=? ORDER BY _ROWID_",
                            {from, to}));
}

// sj.db belongs to one machine: its shops are walked by the program that has it open, so there
// are no leases to take or give up.
std::optional<std::vector<ShopRecord>> SqliteStore::ClaimDueShops(const ShopClaim& /*claim*/) {
  return std::nullopt;
}

bool SqliteStore::RenewShopLease(std::string_view /*owner*/, std::string_view /*shop_id*/,
                                 int /*lease_seconds*/) {
  return false;
}

bool SqliteStore::ReleaseShopLeases(std::string_view /*owner*/, std::string_view /*shop_id*/) {
  return false;
}

}  // namespace qinghe
