#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace qinghe::sim {

// One item on a shop's new-arrival list, with everything the list and the details answers
// carry for it.
struct Item {
  std::string item_id;     // 12 digits starting with "6", unique in the whole data set
  std::string title;       // UTF-8; some titles hold emoji and characters outside GBK
  std::string price;       // list price, e.g. "89.00"
  std::string price_text;  // promotion price of the details answer
  std::string sell_count;  // vagueSellCount, e.g. "1000+" or "1.2万+"
  std::string fav_count;
  std::string rate_count;
  std::string pic_path;    // "/pic/item/<id>.jpg" or ".png" on the simulator's host
  int64_t time_ms = 0;     // publish time, Unix milliseconds
  std::string time_field;  // the list's "time": 10-digit seconds or 13-digit milliseconds
  int days_ago = 0;        // whole local days before the simulator's today
  std::string local_time;  // "yyyy-MM-dd HH:mm:ss" local time of time_ms
};

struct Shop {
  std::string id;    // seller id; one special shop's id holds a single quote
  std::string name;  // UTF-8
  std::string area;  // may be empty
  std::string total_sold;
  std::string logo_path;      // "/pic/shop/<n>.jpg" or ".png"
  bool millis_times = false;  // list times as 13-digit milliseconds instead of 10-digit seconds
  std::string special;        // empty for a regular shop, else what makes it special
  std::vector<Item> items;    // newest first, the order of the new-arrival list
  std::string shop_id;        // the shop's own id ("shopNNN.taobao.com"), digits only
  // Items not yet on the shop's lists: POST /__sim/release puts them at the top, one after
  // another (reserve[0] first). Their ids start with "7".
  std::vector<Item> reserve;
};

// Reserve items per shop that the release control can put on the lists.
inline constexpr size_t kReleaseReserve = 8;

// One candidate of the shop search: a real shop or a decoy with a similar (or the same) name.
struct SearchEntry {
  std::string name;
  std::string id;  // empty when the medal address carries no "userid="
  std::string area;
  std::string total_sold;
  std::string logo_path;
  int shop_index = -1;      // index into Dataset::shops, -1 for a decoy
  uint64_t rank = 0;        // search answers list candidates by ascending rank
  int reference_style = 0;  // how the name is written with HTML character references
};

struct DatasetOptions {
  uint64_t seed = 1;
  int shops = 12;           // regular shops
  int items = -1;           // items per regular shop; -1 varies them by seed
  bool specials = true;     // add the special shops (quote in id, emoji titles, ...)
  int64_t now_seconds = 0;  // the simulator's clock; item times are relative to its local day
};

struct Dataset {
  std::vector<Shop> shops;
  std::vector<SearchEntry> search_entries;
  std::unordered_map<std::string, size_t> shop_by_id;
  // item id -> (shop index, item index)
  std::unordered_map<std::string, std::pair<size_t, size_t>> item_by_id;
  // shop id -> shop index; reserve item id -> (shop index, reserve index)
  std::unordered_map<std::string, size_t> shop_by_shop_id;
  std::unordered_map<std::string, std::pair<size_t, size_t>> reserve_by_id;
  int64_t today_start = 0;  // local midnight of the simulator's today, Unix seconds
  std::string today;        // "yyyy-MM-dd"

  const Item* FindItem(const std::string& item_id) const;
  const Shop* FindShop(const std::string& shop_id) const;
};

Dataset BuildDataset(const DatasetOptions& options);

}  // namespace qinghe::sim
