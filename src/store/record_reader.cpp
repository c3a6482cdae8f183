#include "store/record_reader.h"

namespace qinghe {

ShopRecord ReadShopRecord(const ResultSet& rows) {
  ShopRecord shop;
  shop.name = rows.ReadText("name");
  shop.area = rows.ReadText("area");
  shop.totalSold = rows.ReadText("totalSold");
  shop.id = rows.ReadText("id");
  shop.logo = rows.ReadText("logo");
  shop.time = rows.ReadText("time");
  shop.zdxz = rows.ReadText("zdxz");
  shop.sxtime = rows.ReadText("sxtime");
  return shop;
}

ItemRecord ReadItemRecord(const ResultSet& rows) {
  ItemRecord item;
  item.itemId = rows.ReadText("itemId");
  item.itemPic = rows.ReadText("itemPic");
  item.name = rows.ReadText("name");
  item.id = rows.ReadText("id");
  item.title = rows.ReadText("title");
  item.time = rows.ReadText("time");
  item.sjtime = rows.ReadText("sjtime");
  item.price = rows.ReadText("price");
  item.tjtime = rows.ReadText("tjtime");
  item.priceText = rows.ReadText("priceText");
  item.vagueSellCount = rows.ReadText("vagueSellCount");
  item.totalCount = rows.ReadText("totalCount");
  item.favcount = rows.ReadText("favcount");
  item.sxtime = rows.ReadText("sxtime");
  return item;
}

}  // namespace qinghe
