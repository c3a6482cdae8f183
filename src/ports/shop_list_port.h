#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ports/cell_text.h"
#include "ports/shop_row.h"

namespace qinghe {

// The monitored shop list (店铺列表框): 13 columns, a check box and a 50×50 picture per row.
// Column 0 shows the picture and the 1-based row number the list gives a row when it appends it;
// columns 1 to 12 are the texts of ShopListRow.
//
// Rows are addressed by their 0-based index in the list as it is shown (after any sort). A read
// of a row that does not exist gives empty text / false; a write to it does nothing.
//
// Thread safety: every call may come from a worker thread and is carried out synchronously on
// the UI thread. After the calling worker's stop was requested a call returns at once without
// effect (reads give empty text, 0 or false).
// A shop as the list shows it, for a worker that goes through the shops in view order.
struct ShopEntry {
  std::string id;
  std::string name;
  std::string auto_update;  // "是" or "否"
  bool checked = false;
};

class ShopListPort {
 public:
  static constexpr int kColumnCount = kListColumnCount;

  virtual ~ShopListPort() = default;

  virtual int RowCount() = 0;

  // Appends many rows at once, each showing the default shop picture until the window has
  // fetched the logo at its `logo` address (fetched in the background, cached by address).
  virtual void AppendShopRows(const std::vector<ShopListRow>& rows) = 0;

  // Every shop of the list as values, in the order the list shows them (one call: a worker
  // takes them once per run instead of reading cells row by row).
  virtual std::vector<ShopEntry> VisibleShops() = 0;

  // Text of one cell; column 0 gives the row number text.
  virtual std::string ReadCell(int row, ShopColumn column) = 0;
  virtual void SetCells(int row, const CellTexts& cells) = 0;

  // Writes cells of the first row whose shop id is `shop_id`, wherever a sort has moved it.
  // Returns false when no row holds that id.
  virtual bool SetShopCells(std::string_view shop_id, const CellTexts& cells) = 0;

  // Replaces the row's picture with the encoded bytes (the default picture when they do not
  // decode as a picture).
  virtual void SetRowPicture(int row, std::string_view picture) = 0;

  // Check box of a row (the state image: checked = 1).
  virtual bool IsChecked(int row) = 0;
  virtual void SetChecked(int row, bool checked) = 0;
  virtual void SetAllChecked(bool checked) = 0;

  virtual void DeleteRow(int row) = 0;
  virtual void Clear() = 0;
};

}  // namespace qinghe
