/*
 * Applies the shop-list menu actions, setting auto-update or deleting, to the checked rows from
 * the last row to the first while moving the shops progress bar. Each action changes the store
 * first and reports a row event only when the store call succeeded.
 */
#include "workflows/shop_menu_actions.h"

#include <string>

#include "base/text_helpers.h"
#include "store/store.h"

namespace qinghe {
namespace {

// Calls `act(shop)` for every checked shop, last row first, moving the bar along. The rows are
// told apart by the id they show.
template <typename Act>
void ForEachCheckedRowFromLast(const std::vector<ShopEntry>& shops, WorkerObserver* ui, Act act) {
  const auto bar = [&](ProgressChange::What what, int value) {
    Report(ui, ProgressChange{ProgressBar::kShops, what, value});
  };
  const int n = static_cast<int>(shops.size());
  bar(ProgressChange::What::kMaximum, n);
  for (int i = 1; i <= n; ++i) {
    bar(ProgressChange::What::kPosition, i);
    // As i runs from 1 to n, the index runs from n-1 down to 0, so the bar shows how many rows
    // have been visited.
    const ShopEntry& shop = shops[static_cast<std::size_t>(n - i)];
    if (shop.checked) act(shop);
  }
  bar(ProgressChange::What::kToMaximum, 0);
}

}  // namespace

void SetAutoUpdateOfCheckedRows(Store& db, const std::vector<ShopEntry>& shops, WorkerObserver* ui,
                                std::string_view value) {
  ForEachCheckedRowFromLast(shops, ui, [&](const ShopEntry& shop) {
    // The id is trimmed for the store but reported untrimmed, so the event matches the id text the
    // row shows.
    if (db.SetShopAutoUpdate(value, TrimText(shop.id))) {
      Report(ui, ShopAutoUpdateShown{shop.id, std::string(value)});
    }
  });
}

void DeleteCheckedRows(Store& db, const std::vector<ShopEntry>& shops, WorkerObserver* ui) {
  ForEachCheckedRowFromLast(shops, ui, [&](const ShopEntry& shop) {
    // The row is reported removed only when the store delete succeeded; otherwise it stays in the
    // list.
    if (db.DeleteShopRecord(TrimText(shop.id))) Report(ui, ShopRemoved{shop.id});
  });
}

}  // namespace qinghe
