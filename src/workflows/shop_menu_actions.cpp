#include "workflows/shop_menu_actions.h"

#include <string>

#include "store/shop_store.h"
#include "web/text_helpers.h"

namespace qinghe {
namespace {

// Calls `act(row)` for every checked row, last row first, moving the bar along.
template <typename Act>
void ForEachCheckedRowFromLast(const UiPorts& ui, Act act) {
  ShopListPort* list = ui.shop_list;
  ProgressPort* bar = ui.shop_progress;
  const int n = list != nullptr ? list->RowCount() : 0;
  if (bar != nullptr) bar->SetMaximum(n);
  for (int i = 1; i <= n; ++i) {
    if (bar != nullptr) bar->SetPosition(i);
    const int row = n - i;
    if (list->IsChecked(row)) act(*list, row, TrimText(list->ReadCell(row, 4)));
  }
  if (bar != nullptr) bar->SetPositionToMaximum();
}

}  // namespace

void SetAutoUpdateOfCheckedRows(LocalDb& db, const UiPorts& ui, std::string_view value) {
  ForEachCheckedRowFromLast(ui, [&](ShopListPort& list, int row, const std::string& id) {
    if (SetShopAutoUpdate(db, value, id)) list.SetCell(row, 10, value);
  });
}

void DeleteCheckedRows(LocalDb& db, const UiPorts& ui) {
  ForEachCheckedRowFromLast(ui, [&](ShopListPort& list, int row, const std::string& id) {
    if (DeleteShopRecord(db, id)) list.DeleteRow(row);
  });
}

}  // namespace qinghe
