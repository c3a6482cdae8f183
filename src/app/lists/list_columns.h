#pragma once

#include <QString>
#include <vector>

#include "ports/list_column_names.h"

namespace qinghe {

// One column of a list view: its title and designed width in pixels (0 = holds data, not seen).
struct ListColumn {
  QString title;
  int width = 0;
};

// The 13 columns of 店铺列表框.
const std::vector<ListColumn>& ShopListColumns();
// The 16 columns of 宝贝列表框: the thumbnail, the twelve and the three 7-day trends.
const std::vector<ListColumn>& ItemListColumns();

// Column indexes the window's models key rows by and fetch pictures from.
inline constexpr int kShopIdColumn = ColumnIndex(ShopColumn::kId);
inline constexpr int kShopLogoColumn = ColumnIndex(ShopColumn::kLogo);
inline constexpr int kItemIdColumn = ColumnIndex(ItemColumn::kItemId);
inline constexpr int kItemPictureColumn = ColumnIndex(ItemColumn::kPictureAddress);

}  // namespace qinghe
