/*
 * Table test for ParseShopInput, which sorts one line of input into a name, an empty line, a shop,
 * seller or item link, or a bad link, and takes out the id the link names. IdOf picks the id field
 * that matches the kind, so each case needs only one string compare.
 */
#include "market/shop_input.h"

#include <gtest/gtest.h>

namespace qinghe {
namespace {

struct InputCase {
  const char* line;
  ShopInputKind kind;
  const char* id;  // the shop, seller or item id the line names; "" for none
};

// Kinds without an id (name, empty, bad link) give "", matching the cases' empty id. The pointer
// is valid only while `input` lives.
const char* IdOf(const ShopInput& input) {
  switch (input.kind) {
    case ShopInputKind::kShopLink:
      return input.shop_id.c_str();
    case ShopInputKind::kSellerLink:
      return input.seller_id.c_str();
    case ShopInputKind::kItemLink:
      return input.item_id.c_str();
    default:
      return "";
  }
}

TEST(ShopInput, TellsNamesAndEachKindOfLinkApart) {
  // Names are trimmed of ASCII and full-width spaces. Shop links may skip the scheme, use upper
  // case or a mobile host, seller links take user_number_id or user_id from the query, and item
  // links need an all-digit id. A link counts only when its own host is the site, not a path or a
  // longer host that merely contains it.
  const InputCase cases[] = {
      {"  青禾家居小铺　", ShopInputKind::kName, ""},
      {"Apple.Store 旗舰店", ShopInputKind::kName, ""},
      {"   ", ShopInputKind::kEmpty, ""},
      {"https://shop123456789.taobao.com/", ShopInputKind::kShopLink, "123456789"},
      {"https://SHOP42.taobao.com/category.htm?spm=a1", ShopInputKind::kShopLink, "42"},
      {"shop77.taobao.com", ShopInputKind::kShopLink, "77"},
      {"//shop77.m.taobao.com/#list", ShopInputKind::kShopLink, "77"},
      {"https://store.taobao.com/shop/view_shop.htm?user_number_id=2201234567",
       ShopInputKind::kSellerLink, "2201234567"},
      {"https://s.taobao.com/x?a=1&user_id=99&b=2", ShopInputKind::kSellerLink, "99"},
      {"https://item.taobao.com/item.htm?spm=x&id=612345678901", ShopInputKind::kItemLink,
       "612345678901"},
      {"http://detail.tmall.com/item.htm?id=600000000001&skuId=3", ShopInputKind::kItemLink,
       "600000000001"},
      // Links that name nothing usable, or another site.
      {"https://shop.jd.com/?user_id=5", ShopInputKind::kBadLink, ""},
      {"https://www.taobao.com/", ShopInputKind::kBadLink, ""},
      {"https://item.taobao.com/item.htm?id=12ab", ShopInputKind::kBadLink, ""},
      {"https://evil.com/shop1.taobao.com?user_id=1", ShopInputKind::kBadLink, ""},
      {"https://taobao.com.evil.com/?user_id=1", ShopInputKind::kBadLink, ""},
      {"https://shopxyz.taobao.com/", ShopInputKind::kBadLink, ""},
      {"https://faketaobao.com/?user_id=1", ShopInputKind::kBadLink, ""},
  };
  for (const InputCase& c : cases) {
    const ShopInput input = ParseShopInput(c.line);
    EXPECT_EQ(input.kind, c.kind) << c.line;
    EXPECT_STREQ(IdOf(input), c.id) << c.line;
    // Every bad link must carry a non-empty reason.
    if (c.kind == ShopInputKind::kBadLink) {
      EXPECT_FALSE(input.reason.empty()) << c.line;
    }
  }
  // The trailing ideographic space is trimmed as well as the leading ASCII spaces.
  EXPECT_EQ(ParseShopInput("  青禾家居小铺　").text, "青禾家居小铺");
}

}  // namespace
}  // namespace qinghe
