/*
 * Reads the shops off the UI thread and fills the window's shop chooser with name and id pairs
 * when they arrive.
 */
#include "app/lists/shop_chooser_loader.h"

#include <optional>
#include <vector>

#include "app/main_window.h"
#include "store/store.h"

namespace qinghe {

ShopChooserLoader::ShopChooserLoader(MainWindow& window, Store& db)
    : QObject(&window), window_(window), db_(db) {}

void ShopChooserLoader::Reload() {
  // Cancels an earlier read, so its result cannot overwrite this one.
  reads_.Cancel();
  reads_.Start([&db = db_](const std::stop_token&) { return db.ListShops(); },
               [this](const std::optional<std::vector<ShopRecord>>& shops) {
                 // A failed read (nullopt) leaves the chooser unchanged, and loaded is emitted
                 // either way.
                 if (shops) {
                   std::vector<ShopComboEntry> entries;
                   entries.reserve(shops->size());
                   for (const ShopRecord& shop : *shops) entries.push_back({shop.name, shop.id});
                   window_.FillShopChooser(entries);
                 }
                 emit loaded();
               });
}

}  // namespace qinghe
