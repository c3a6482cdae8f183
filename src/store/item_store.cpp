/*
 * Builds the dpjk_cp row of a newly seen item and inserts it through the Store.
 */
#include "store/item_store.h"

#include <string>

#include "base/date_time.h"
#include "store/store.h"

namespace qinghe {

ItemRecord NewItemRecord(std::string_view item_id, std::string_view picture,
                         std::string_view shop_name, std::string_view shop_id,
                         std::string_view title, std::string_view time, std::string_view price,
                         std::string_view now) {
  ItemRecord item;
  item.item_id = item_id;
  // The picture address arrives without a scheme, so "http:" is prefixed as given; an empty
  // picture still yields "http:".
  item.picture_url = "http:" + std::string(picture);
  item.shop_name = shop_name;
  item.seller_id = shop_id;
  item.title = title;
  item.listed_at = time;
  // A time that does not begin with a valid date leaves sjtime empty rather than failing the row.
  item.listed_date = DatePartOf(time).value_or(std::string());
  item.price = price;
  item.stored_at = now;
  return item;
}

bool InsertNewItem(Store& store, std::string_view item_id, std::string_view picture,
                   std::string_view shop_name, std::string_view shop_id, std::string_view title,
                   std::string_view time, std::string_view price, std::string_view now) {
  return store.InsertItem(
      NewItemRecord(item_id, picture, shop_name, shop_id, title, time, price, now));
}

}  // namespace qinghe
