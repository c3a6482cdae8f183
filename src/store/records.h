#pragma once

#include <string>

namespace qinghe {

// One row of dpjk_dp: a monitored shop. Every column is text; NULL reads as empty. The fields
// carry English names; the stored column each one comes from is given beside it.
struct ShopRecord {
  std::string name;          // name: the shop's name
  std::string area;          // area: where the shop ships from
  std::string total_sold;    // totalSold: the shop's total sales when it was added
  std::string id;            // id: the shop's seller id
  std::string logo;          // logo: the logo's address
  std::string added_at;      // time: when the shop was added
  std::string auto_update;   // zdxz: "是" when the shop takes part in updates
  std::string refreshed_at;  // sxtime: the shop's last complete walk

  bool operator==(const ShopRecord&) const = default;
};

// One row of dpjk_cp: a collected item. Every column is text; NULL reads as empty.
struct ItemRecord {
  std::string item_id;          // itemId
  std::string picture_url;      // itemPic
  std::string shop_name;        // name: the name of the item's shop
  std::string seller_id;        // id: the seller id of the item's shop
  std::string title;            // title
  std::string listed_at;        // time: when the item was listed (上架时间)
  std::string listed_date;      // sjtime: the date part of listed_at
  std::string price;            // price: the list price
  std::string stored_at;        // tjtime: when this program stored the item
  std::string promotion_price;  // priceText: the details' promotion price (促销价)
  std::string sales_text;       // vagueSellCount: the details' sales text ("1.2万+")
  std::string review_count;     // totalCount: the review count (评价)
  std::string favourite_count;  // favcount: the favourites count (收藏)
  std::string refreshed_at;     // sxtime: the item's last details refresh

  bool operator==(const ItemRecord&) const = default;
};

}  // namespace qinghe
