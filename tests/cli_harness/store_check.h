#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qinghe::testing {

// One stored item, every column (a NULL column is nullopt).
struct StoredItem {
  std::map<std::string, std::optional<std::string>> columns;
  std::optional<std::string> Get(const std::string& column) const;
  std::string Text(const std::string& column) const;  // NULL as ""
};

struct StoredShop {
  std::string id;
  std::string name;
  std::optional<std::string> auto_update;   // zdxz
  std::optional<std::string> refreshed_at;  // sxtime
};

// What a look at sj.db found. The file is opened read-write, as the program's next start would
// open it, so a rollback journal left by a killed run is rolled back first.
struct StoreReport {
  bool opened = false;
  std::string integrity;                     // PRAGMA integrity_check: "ok" when sound
  std::vector<StoredItem> items;             // in itemId order
  std::vector<StoredShop> shops;             // in rowid order
  std::vector<std::string> duplicate_items;  // item ids stored more than once
  // Items lacking one of the columns their insert writes (itemId, itemPic, name, id, title,
  // time, sjtime, price, tjtime).
  std::vector<std::string> incomplete_items;
  // Items whose details were never stored (sxtime or priceText NULL).
  std::vector<std::string> items_without_details;
  // Items whose stored details are not their newest reading in the item history, or that have a
  // reading newer than their details.
  std::vector<std::string> history_mismatches;

  const StoredItem* Item(const std::string& item_id) const;
  const StoredShop* Shop(const std::string& shop_id) const;
  // Empty when the file is sound: opened, integrity ok, no duplicates, no incomplete insert,
  // details and history in agreement.
  std::string Problems() const;
};

StoreReport CheckStore(const std::filesystem::path& db_path);

// The differences between the stored items and the simulator's data set (`/__sim/dataset`):
// every stored item must be an item of the data set under its own shop, with the title, price,
// picture address and time the list gave, and, when its details were stored, with the details
// the data set holds. `title_override`: a title every item was served with instead of its own.
std::vector<std::string> CompareWithDataset(const StoreReport& report,
                                            const nlohmann::json& dataset,
                                            const std::string& title_override = {});

// The data set's items of a shop that one walk reads: the first five pages of 30.
std::vector<nlohmann::json> WalkedItems(const nlohmann::json& shop);

}  // namespace qinghe::testing
