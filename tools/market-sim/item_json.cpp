#include "item_json.h"

#include "text_util.h"

namespace qinghe::sim {

std::string ItemJson(std::string_view host_port, const Item& item, std::string_view title) {
  const std::string host = "//" + std::string(host_port);
  std::string out = "{\"itemId\":";
  out += JsonQuote(item.item_id);
  out += ",\"title\":";
  out += JsonQuote(title);
  out += ",\"itemPic\":";
  out += JsonQuote(host + item.pic_path);
  out += ",\"price\":";
  out += JsonQuote(item.price);
  out += ",\"time\":";
  out += JsonQuote(item.time_field);
  out += ",\"itemUrl\":";
  out += JsonQuote(host + "/item.htm?id=" + item.item_id);
  out += '}';
  return out;
}

std::string DetailsDataJson(std::string_view host_port, const Shop& shop, const Item& item,
                            std::string_view title, DetailsShape shape) {
  // The first apiStack entry's value is itself a JSON document, sent as a string.
  std::string inner = "{\"item\":{\"itemId\":" + JsonQuote(item.item_id) +
                      ",\"title\":" + JsonQuote(title) +
                      ",\"vagueSellCount\":" + JsonQuote(item.sell_count) + "}";
  switch (shape) {
    case DetailsShape::kPriced:
      inner += ",\"price\":{\"price\":{\"priceText\":" + JsonQuote(item.price) +
               "},\"transmitPrice\":{\"priceText\":" + JsonQuote(item.price_text) + "}}";
      break;
    case DetailsShape::kOffShelf:
      inner += R"(,"trade":{"buyEnable":"false","hintBanner":{"text":"商品已经下架"}})";
      break;
    case DetailsShape::kNoPrice:
      break;
  }
  inner += '}';
  return "{\"apiStack\":[{\"name\":\"esi\",\"value\":" + JsonQuote(inner) +
         "}],\"item\":{\"itemId\":" + JsonQuote(item.item_id) + ",\"title\":" + JsonQuote(title) +
         ",\"images\":[" + JsonQuote("//" + std::string(host_port) + item.pic_path) +
         "],\"favcount\":" + JsonQuote(item.fav_count) +
         "},\"seller\":{\"userId\":" + JsonQuote(shop.id) +
         ",\"shopName\":" + JsonQuote(shop.name) +
         "},\"rate\":{\"totalCount\":" + JsonQuote(item.rate_count) + "}}";
}

std::string BadUtf8Title(const Item& item) {
  return "新品\xFF"
         "上市" +
         item.title;
}

}  // namespace qinghe::sim
