/*
 * Copies the current row of a dpjk_dp or dpjk_cp query into a ShopRecord or ItemRecord, reading
 * each column by name as text.
 */
#include "store/record_reader.h"

namespace qinghe {

// In dpjk_dp, time is when the shop was added and sxtime when it was refreshed.
ShopRecord ReadShopRecord(const ResultSet& rows) {
  ShopRecord shop;
  shop.name = rows.ReadText("name");
  shop.area = rows.ReadText("area");
  shop.total_sold = rows.ReadText("totalSold");
  shop.id = rows.ReadText("id");
  shop.logo = rows.ReadText("logo");
  shop.added_at = rows.ReadText("time");
  shop.auto_update = rows.ReadText("zdxz");
  shop.refreshed_at = rows.ReadText("sxtime");
  return shop;
}

// The tables share the column names name, id, time and sxtime, but here time is the listing time
// and tjtime the stored time.
ItemRecord ReadItemRecord(const ResultSet& rows) {
  ItemRecord item;
  item.item_id = rows.ReadText("itemId");
  item.picture_url = rows.ReadText("itemPic");
  item.shop_name = rows.ReadText("name");
  item.seller_id = rows.ReadText("id");
  item.title = rows.ReadText("title");
  item.listed_at = rows.ReadText("time");
  item.listed_date = rows.ReadText("sjtime");
  item.price = rows.ReadText("price");
  item.stored_at = rows.ReadText("tjtime");
  item.promotion_price = rows.ReadText("priceText");
  item.sales_text = rows.ReadText("vagueSellCount");
  item.review_count = rows.ReadText("totalCount");
  item.favourite_count = rows.ReadText("favcount");
  item.refreshed_at = rows.ReadText("sxtime");
  return item;
}

}  // namespace qinghe
