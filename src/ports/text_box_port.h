#pragma once

#include <string>

namespace qinghe {

// A text box a worker reads once when it starts (店铺名称编辑框: the shop names, one per line;
// lines end with LF as a text box gives them).
// Thread safety and the stop rule are those of ShopListPort (a stopped worker reads "").
class TextBoxPort {
 public:
  virtual ~TextBoxPort() = default;

  virtual std::string Text() = 0;
};

}  // namespace qinghe
