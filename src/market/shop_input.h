#pragma once

#include <string>
#include <string_view>

namespace qinghe {

// What one line of the add box (or of an imported shop list) asks for.
enum class ShopInputKind {
  kEmpty,       // nothing but spaces
  kName,        // a shop name, searched by its exact name
  kShopLink,    // a shop page: shop id from "shopNNN.taobao.com"
  kSellerLink,  // a marketplace link carrying the seller id (user_id= or user_number_id=)
  kItemLink,    // an item page (item.taobao.com/item.htm?id=, detail.tmall.com/item.htm?id=)
  kBadLink,     // a link that names no shop or item of the marketplace; `reason` says why
};

struct ShopInput {
  ShopInputKind kind = ShopInputKind::kEmpty;
  std::string text;       // the line, trimmed: the name, or the link as the user wrote it
  std::string shop_id;    // kShopLink
  std::string seller_id;  // kSellerLink
  std::string item_id;    // kItemLink
  std::string reason;     // kBadLink: why the link cannot be used, for the log
};

// Reads one line: trimmed of spaces; a text starting with "http://", "https://" or "//", or
// whose host part ends in taobao.com or tmall.com, is a link and must be one of the kinds above
// (ids are digits only); anything else is a name.
ShopInput ParseShopInput(std::string_view line);

}  // namespace qinghe
