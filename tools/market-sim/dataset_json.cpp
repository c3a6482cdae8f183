/*
 * Serialises the data set for tests: for each shop its ids, reserve ids, logo, time format, items
 * and counts by days before today, then every search candidate with its rank and whether it
 * carries a seller id.
 */
#include "dataset_json.h"

#include <nlohmann/json.hpp>

namespace qinghe::sim {

std::string DatasetJson(const SimContext& ctx) {
  using nlohmann::json;
  json shops = json::array();
  for (const Shop& shop : ctx.data.shops) {
    json items = json::array();
    int today = 0;
    int yesterday = 0;
    // lastSixDays counts days_ago 1..6, so it includes yesterday and excludes today.
    int last_six_days = 0;
    for (size_t k = 0; k < shop.items.size(); ++k) {
      const Item& item = shop.items[k];
      today += item.days_ago == 0;
      yesterday += item.days_ago == 1;
      last_six_days += item.days_ago >= 1 && item.days_ago <= 6;
      // page is the 1-based list page at 30 items per page, matching pageSize: items 0..29 are
      // page 1, item 30 starts page 2.
      items.push_back({{"itemId", item.item_id},
                       {"title", item.title},
                       {"price", item.price},
                       {"priceText", item.price_text},
                       {"vagueSellCount", item.sell_count},
                       {"favcount", item.fav_count},
                       {"totalCount", item.rate_count},
                       {"itemPic", "//" + ctx.host_port + item.pic_path},
                       {"time", item.time_field},
                       {"localTime", item.local_time},
                       {"daysAgo", item.days_ago},
                       {"page", k / 30 + 1}});
    }
    json reserve = json::array();
    for (const Item& item : shop.reserve) reserve.push_back(item.item_id);
    // logo prefixes ctx.origin, whereas itemPic is protocol-relative ("//" plus host_port).
    shops.push_back({{"id", shop.id},
                     {"shopId", shop.shop_id},
                     {"reserve", std::move(reserve)},
                     {"name", shop.name},
                     {"area", shop.area},
                     {"totalSold", shop.total_sold},
                     {"logo", ctx.origin + shop.logo_path},
                     {"special", shop.special},
                     {"timeDigits", shop.millis_times ? 13 : 10},
                     {"counts",
                      {{"all", shop.items.size()},
                       {"today", today},
                       {"yesterday", yesterday},
                       {"lastSixDays", last_six_days}}},
                     {"items", std::move(items)}});
  }
  json search = json::array();
  for (const SearchEntry& e : ctx.data.search_entries) {
    search.push_back({{"name", e.name},
                      {"id", e.id},
                      {"hasUserid", !e.id.empty()},
                      {"shopIndex", e.shop_index},
                      {"rank", e.rank}});
  }
  const json out = {{"seed", ctx.seed},
                    {"origin", ctx.origin},
                    {"today", ctx.data.today},
                    {"todayStart", ctx.data.today_start},
                    {"pageSize", 30},
                    {"shops", std::move(shops)},
                    {"search", std::move(search)}};
  // dump(1) indents one space per level.
  return out.dump(1);
}

}  // namespace qinghe::sim
