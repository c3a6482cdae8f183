#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ports/list_rows.h"

namespace qinghe {

// The two date boxes of the analysis tab (近期数据日期框1 start, 近期数据日期框2 end).
struct DateRange {
  std::string start;  // "yyyy-MM-dd HH:mm:ss", local time
  std::string end;    // "yyyy-MM-dd HH:mm:ss", local time
};

// One shop of the shop chooser 组合框1 of the analysis tab.
struct ShopComboEntry {
  std::string name;
  std::string id;
};

// What the user typed or chose, read by the workflows on the front's UI thread when a button
// starts a run; the run gets the values, never the controls. The command line, which has no
// boxes, hands the names, the shop and the dates to the workflows directly.
class ScreenInputs {
 public:
  virtual ~ScreenInputs() = default;

  // 店铺名称编辑框: the shop names, one per line (lines end with LF as a text box gives them).
  virtual std::string ShopNames() = 0;
  // 组合框1: the id of the selected shop ("0" for "全部"); nothing when no item is selected (the
  // chooser stays empty when the store could not be opened).
  virtual std::optional<std::string> SelectedShopId() = 0;
  // 近期数据日期框1 / 近期数据日期框2.
  virtual DateRange AnalysisDates() = 0;
  // Every shop of the shop list as values, in the order the list shows them, with their check
  // boxes: the update and the menu actions go through them in view order.
  virtual std::vector<ShopEntry> VisibleShops() = 0;
};

}  // namespace qinghe
