#pragma once

#include <string>
#include <vector>

namespace qinghe {

// One cell of a list row: the 0-based column and its new text (UTF-8).
struct CellText {
  int column = 0;
  std::string text;
};

using CellTexts = std::vector<CellText>;

}  // namespace qinghe
