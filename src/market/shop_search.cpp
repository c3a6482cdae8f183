#include "market/shop_search.h"

#include <utility>

#include "base/date_time.h"
#include "base/text_helpers.h"
#include "data/json_document.h"
#include "data/text_codec.h"
#include "ports/shop_row_sink.h"
#include "store/shop_store.h"
#include "web/http_api_request.h"
#include "web/picture_get.h"
#include "web/session.h"

namespace qinghe {
namespace {

// The text at `path` with its HTML character references resolved.
std::string ReadDecoded(const JsonDocument& doc, TextCodec& codec, const std::string& path) {
  std::string raw = doc.GetText(path);
  if (raw.find('&') == std::string::npos) return raw;
  codec.DecodeText(raw);
  return codec.GetText();
}

}  // namespace

std::string ShopSearchUrl(std::string_view shop_search_origin, std::string_view name) {
  return std::string(shop_search_origin) +
         "/shop/shopsearch/search_page_json.do?isb=&sort=default&q=" +
         UrlEncode(name, /*keep_unreserved=*/true, /*utf8=*/true) + "&_input_charset=utf-8";
}

bool AddShopByName(const MarketContext& context, ShopRowSink& rows, std::string_view name) {
  if (context.stop.stop_requested()) return false;
  HttpApiParams params;
  params.url = ShopSearchUrl(context.endpoints.shop_search, name);
  params.method_index = 0;
  params.timeout_seconds = context.timeout_seconds;
  params.stop = context.stop;
  params.extra_ca_file = context.extra_ca_file;
  params.transport = context.transport;
  params.user_agent = context.endpoints.user_agent;
  // The session overload sends the login only where it may travel (never over plain http to
  // another machine) and takes back only the cookies meant for it.
  const HttpApiResult answer = HttpApiRequest(std::move(params), *context.session);
  if (context.stop.stop_requested()) return false;

  TextCodec codec;
  codec.Init();
  JsonDocument doc;
  doc.Parse(answer.text);
  // Bounded by the elements really there: an object claiming a huge "length" is no list.
  const int candidates = doc.GetCountPresent("listItem");

  bool added = false;
  for (int k = 0; k < candidates && !added; ++k) {
    if (context.stop.stop_requested()) return false;
    const std::string base = "listItem[" + std::to_string(k) + "]";
    std::string area = ReadDecoded(doc, codec, base + ".area");
    const std::string shop_name = ReadDecoded(doc, codec, base + ".shop.name");
    const std::string logo = ReadDecoded(doc, codec, base + ".shop.logo");
    const std::string medal = ReadDecoded(doc, codec, base + ".medal.ajaxurl");
    const std::string total_sold = ReadDecoded(doc, codec, base + ".shop.totalSold");
    const std::string id = TextAfter(medal, "userid=");
    if (area.empty()) area = "未知";

    if (shop_name != name) continue;
    if (id.empty()) continue;
    if (context.stop.stop_requested()) return false;
    if (!InsertShop(*context.db, name, area, total_sold, id, logo,
                    FullTimestamp(DateTime::Now()))) {
      continue;
    }

    PictureGetOptions picture_options;
    picture_options.stop = context.stop;
    picture_options.extra_ca_file = context.extra_ca_file;
    const std::string picture = PictureGet(logo, picture_options);
    if (context.stop.stop_requested()) return false;

    ShopListRow row;
    row.name = std::string(name);
    row.area = area;
    row.total_sold = total_sold;
    row.id = id;
    row.logo = logo;
    row.auto_update = "是";
    row.added_time = FullTimestamp(DateTime::Now());
    rows.AppendShopRow(row, picture);
    WriteMarketLog(context, "[" + std::string(name) + "]已监控");
    added = true;
  }
  if (!added) WriteMarketLog(context, "[" + std::string(name) + "]添加失败 或已在监控队列");
  return added;
}

}  // namespace qinghe
