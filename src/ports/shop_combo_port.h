#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qinghe {

// One shop of the shop chooser 组合框1 of the analysis tab.
struct ShopComboEntry {
  std::string name;
  std::string id;
};

// The shop chooser and its parallel id list (ShopComboIds).
// Thread safety and the stop rule are those of ShopListPort.
class ShopComboPort {
 public:
  virtual ~ShopComboPort() = default;

  // Replaces the items: "全部" (id "0") first, then `shops` in order; selects "全部".
  virtual void FillShops(const std::vector<ShopComboEntry>& shops) = 0;

  // The id of the selected item ("0" for "全部"); nothing when no item is selected (the chooser
  // stays empty when the store could not be opened).
  virtual std::optional<std::string> SelectedShopId() = 0;
};

}  // namespace qinghe
