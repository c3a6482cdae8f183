#include "workflows/shop_menu_actions.h"

#include <string>
#include <vector>

#include "ports/list_columns.h"

#include "base/text_helpers.h"
#include "store/shop_store.h"

namespace qinghe {
namespace {

// Calls `act(list, row, id)` for every checked shop, last row first, moving the bar along.
// The shops are taken from the list once, as values; going from the last row keeps the row
// numbers of the rows still to come valid when `act` deletes one.
template <typename Act>
void ForEachCheckedRowFromLast(const UiPorts& ui, Act act) {
  ShopListPort* list = ui.shop_list;
  const auto bar = [&](ProgressChange::What what, int value) {
    Report(ui.observer, ProgressChange{ProgressBar::kShops, what, value});
  };
  const std::vector<ShopEntry> shops =
      list != nullptr ? list->VisibleShops() : std::vector<ShopEntry>{};
  const int n = static_cast<int>(shops.size());
  bar(ProgressChange::What::kMaximum, n);
  for (int i = 1; i <= n; ++i) {
    bar(ProgressChange::What::kPosition, i);
    const int row = n - i;
    const ShopEntry& shop = shops[static_cast<std::size_t>(row)];
    if (shop.checked) act(*list, row, TrimText(shop.id));
  }
  bar(ProgressChange::What::kToMaximum, 0);
}

}  // namespace

void SetAutoUpdateOfCheckedRows(LocalDb& db, const UiPorts& ui, std::string_view value) {
  ForEachCheckedRowFromLast(ui, [&](ShopListPort& list, int row, const std::string& id) {
    if (SetShopAutoUpdate(db, value, id)) {
      list.SetCells(row, {{ShopColumn::kAutoUpdate, std::string(value)}});
    }
  });
}

void DeleteCheckedRows(LocalDb& db, const UiPorts& ui) {
  ForEachCheckedRowFromLast(ui, [&](ShopListPort& list, int row, const std::string& id) {
    if (DeleteShopRecord(db, id)) list.DeleteRow(row);
  });
}

}  // namespace qinghe
