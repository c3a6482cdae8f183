#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ports/cell_text.h"

namespace qinghe {

// The values of one row of the new-item list (宝贝列表框), in column order (ItemColumn; the
// cells come from ports/list_columns.h). Column 0 (thumbnail and 1-based row number) is given
// by the list when it appends the row.
struct ItemListRow {
  std::string item_id;          // 1 宝贝id
  std::string title;            // 2 宝贝标题
  std::string shop_name;        // 3 店铺名称
  std::string price;            // 4 原价
  std::string price_text;       // 5 促销价
  std::string sell_count;       // 6 销量 ("0" when empty)
  std::string review_count;     // 7 评价 ("0" when empty)
  std::string fav_count;        // 8 收藏 ("0" when empty)
  std::string days;             // 9 距离今天
  std::string time;             // 10 上架时间
  std::string refreshed_time;   // 11 上次刷新时间
  std::string picture_address;  // 12 图片地址 (itemPic + "_50x50.jpg")
  std::string sales_trend;      // 13 7日销量变化 (signed, empty without a week of history)
  std::string fav_trend;        // 14 7日收藏变化
  std::string review_trend;     // 15 7日评价变化
};

// The new-item list of the analysis tab. Each row shows the default picture until the window
// has fetched the thumbnail at its picture address (in the background, cached by address).
//
// Thread safety and the stop rule are those of ShopListPort.
class ItemListPort {
 public:
  static constexpr int kColumnCount = kListColumnCount;

  virtual ~ItemListPort() = default;

  virtual int RowCount() = 0;
  virtual void Clear() = 0;
  virtual void AppendItemRows(const std::vector<ItemListRow>& rows) = 0;

  // Text of one cell; column 0 gives the row number text.
  virtual std::string ReadCell(int row, ItemColumn column) = 0;

  // Writes cells of the first row whose item id is `item_id`, wherever a sort has moved it.
  // Returns false when no row holds that id.
  virtual bool SetItemCells(std::string_view item_id, const CellTexts& cells) = 0;
};

}  // namespace qinghe
