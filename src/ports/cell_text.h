#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ports/list_column_names.h"

namespace qinghe {

// One cell of a list row: its column and its new text (UTF-8). Made from a named column of one
// of the two lists (ports/list_columns.h), never from a bare number.
struct CellText {
  CellText(ShopColumn shop_column, std::string new_text)
      : column(static_cast<int>(shop_column)), text(std::move(new_text)) {}
  CellText(ItemColumn item_column, std::string new_text)
      : column(static_cast<int>(item_column)), text(std::move(new_text)) {}

  int column;  // the index of the named column
  std::string text;
};

using CellTexts = std::vector<CellText>;

}  // namespace qinghe
