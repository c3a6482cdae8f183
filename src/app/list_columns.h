#pragma once

#include <QString>
#include <vector>

namespace qinghe {

// One column of a list view: its title and designed width in pixels (0 = holds data, not seen).
struct ListColumn {
  QString title;
  int width = 0;
};

// The 13 columns of 店铺列表框.
const std::vector<ListColumn>& ShopListColumns();
// The 13 columns of 宝贝列表框.
const std::vector<ListColumn>& ItemListColumns();

// Column indexes the program reads back.
inline constexpr int kShopIdColumn = 4;
inline constexpr int kShopLogoColumn = 5;
inline constexpr int kItemIdColumn = 1;
inline constexpr int kItemPictureColumn = 12;

}  // namespace qinghe
