/*
 * Renders item data as JSON text by building strings, passing each value through JsonQuoted.
 * ItemJson gives one list row. DetailsDataJson gives a details answer whose apiStack value is a
 * nested JSON document quoted as a string, with its price part, trade part or neither chosen by
 * DetailsShape. Picture and item links carry a scheme-less "//host:port" prefix.
 */
#include "item_json.h"

#include "base/json_quote.h"
#include "text_util.h"

namespace qinghe::sim {

std::string ItemJson(std::string_view host_port, const Item& item, std::string_view title) {
  const std::string host = "//" + std::string(host_port);
  std::string out = "{\"itemId\":";
  out += JsonQuoted(item.item_id);
  out += ",\"title\":";
  out += JsonQuoted(title);
  out += ",\"itemPic\":";
  out += JsonQuoted(host + item.pic_path);
  out += ",\"price\":";
  out += JsonQuoted(item.price);
  out += ",\"time\":";
  out += JsonQuoted(item.time_field);
  out += ",\"itemUrl\":";
  out += JsonQuoted(host + "/item.htm?id=" + item.item_id);
  out += '}';
  return out;
}

std::string DetailsDataJson(std::string_view host_port, const Shop& shop, const Item& item,
                            std::string_view title, DetailsShape shape) {
  // The first apiStack entry's value is itself a JSON document, sent as a string.
  std::string inner = "{\"item\":{\"itemId\":" + JsonQuoted(item.item_id) +
                      ",\"title\":" + JsonQuoted(title) +
                      ",\"vagueSellCount\":" + JsonQuoted(item.sell_count) + "}";
  switch (shape) {
    case DetailsShape::kPriced:
      // The priced shape carries item.price as the price and item.price_text as the transmit
      // price, the value that ItemOnDay lowers.
      inner += ",\"price\":{\"price\":{\"priceText\":" + JsonQuoted(item.price) +
               "},\"transmitPrice\":{\"priceText\":" + JsonQuoted(item.price_text) + "}}";
      break;
    case DetailsShape::kOffShelf:
      // The off-shelf shape has no price part, only a trade part with buying disabled.
      inner += R"(,"trade":{"buyEnable":"false","hintBanner":{"text":"商品已经下架"}})";
      break;
    case DetailsShape::kNoPrice:
      break;
  }
  inner += '}';
  return "{\"apiStack\":[{\"name\":\"esi\",\"value\":" + JsonQuoted(inner) +
         "}],\"item\":{\"itemId\":" + JsonQuoted(item.item_id) + ",\"title\":" + JsonQuoted(title) +
         ",\"images\":[" + JsonQuoted("//" + std::string(host_port) + item.pic_path) +
         "],\"favcount\":" + JsonQuoted(item.fav_count) +
         "},\"seller\":{\"userId\":" + JsonQuoted(shop.id) +
         ",\"shopName\":" + JsonQuoted(shop.name) +
         "},\"rate\":{\"totalCount\":" + JsonQuoted(item.rate_count) + "}}";
}

// Puts a 0xFF byte, which never occurs in valid UTF-8, between two text pieces ahead of the item's
// own title.
std::string BadUtf8Title(const Item& item) {
  return "新品\xFF"
         "上市" +
         item.title;
}

}  // namespace qinghe::sim
