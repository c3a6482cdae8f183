#pragma once

#include <string>

namespace qinghe {

// One row of dpjk_dp: a monitored shop. Every column is text; NULL reads as empty.
struct ShopRecord {
  std::string name;
  std::string area;
  std::string totalSold;
  std::string id;
  std::string logo;
  std::string time;
  std::string zdxz;
  std::string sxtime;

  bool operator==(const ShopRecord&) const = default;
};

// One row of dpjk_cp: a collected item. Every column is text; NULL reads as empty.
struct ItemRecord {
  std::string itemId;
  std::string itemPic;
  std::string name;
  std::string id;
  std::string title;
  std::string time;
  std::string sjtime;
  std::string price;
  std::string tjtime;
  std::string priceText;
  std::string vagueSellCount;
  std::string totalCount;
  std::string favcount;
  std::string sxtime;

  bool operator==(const ItemRecord&) const = default;
};

}  // namespace qinghe
