/*
 * Builds the simulator's whole data set from a seed and a clock: regular shops with generated
 * names, areas and item lists, optional special shops, the shop-search candidates with decoys, and
 * the lookup maps. Separate Rng streams derived by MixSeed feed content (1), search ranks (2), and
 * shop ids with reserve items (3). IdMaker keeps ids unique per generator, and every item time is
 * computed from the local midnight of the clock. BuildDataset fills the shop vector first and
 * builds index maps and search entries from the finished vector.
 */
#include "dataset.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <unordered_set>

#include "rng.h"
#include "text_util.h"

namespace qinghe::sim {
namespace {

constexpr std::array kPrefixes = {"青禾", "山野", "木子", "小满", "拾光", "南风", "北岸",
                                  "知音", "初心", "半亩", "清欢", "素履", "云栖", "晚晴",
                                  "星河", "拾遗", "暖阳", "竹溪", "听雨", "梧桐"};
constexpr std::array kTrades = {"家居", "服饰", "茶舍", "手作", "良品", "数码", "童装", "美妆",
                                "鞋履", "箱包", "饰品", "文具", "宠物", "零食", "户外"};
constexpr std::array kSuffixes = {"小铺",   "旗舰店", "工作室", "专营店",
                                  "杂货铺", "的店",   "优选",   "生活馆"};
constexpr std::array kAreas = {"浙江 杭州", "广东 广州", "上海",      "江苏 苏州", "福建 泉州",
                               "浙江 义乌", "北京",      "四川 成都", "广东 深圳"};
// snprintf formats, each with one %s that takes the real shop's name to form a decoy name.
constexpr std::array kDecoyForms = {"%s二店", "新%s", "%s(特卖)", "%s直营"};
constexpr std::array kAdjectives = {"新款", "2024春季", "ins风", "复古", "简约",
                                    "加厚", "纯棉",     "轻奢",  "韩版", "日系"};
constexpr std::array kProducts = {"连衣裙",   "卫衣",   "茶杯",   "收纳盒", "蓝牙耳机",
                                  "手机壳",   "双肩包", "发夹",   "笔记本", "猫抓板",
                                  "坚果礼盒", "帐篷",   "帆布鞋", "口红",   "台灯"};
constexpr std::array kTails = {"女", "男款", "包邮", "现货", "限量", "爆款", "特价"};
constexpr std::array kSparkles = {"🔥", "✨", "🎁"};
// Titles of the emoji shop: emoji, a character outside the Basic Multilingual Plane,
// Hangul (not in GBK), a double quote and a backslash that must survive JSON escaping.
constexpr std::array kOddTitles = {"🎁新品上市😀限时特惠",   "𠮷野家同款饭碗",  "한정판 联名款T恤",
                                   "\"爆款\"收纳盒\\二代", "emoji😀🎉派对装饰", "粤語「靚」字贴纸"};

// Hands out random digit strings that are unique among everything this maker produced or reserved;
// it holds the Rng by reference, so ids come from the same stream as the surrounding content.
class IdMaker {
 public:
  explicit IdMaker(Rng& rng) : rng_(rng) {}
  // A fresh id: the lead digit followed by `digits` random digits.
  std::string Make(char lead, int digits) {
    for (;;) {
      std::string id(1, lead);
      for (int i = 0; i < digits; ++i) id += static_cast<char>('0' + rng_.Range(0, 9));
      // A collision just retries, so the set grows with every id and a reserved id is never
      // returned.
      if (used_.insert(id).second) return id;
    }
  }
  void Reserve(const std::string& id) { used_.insert(id); }

 private:
  Rng& rng_;
  std::unordered_set<std::string> used_;
};

// Local midnight of the day holding unix_seconds: the broken-down local time with its clock part
// zeroed goes back through mktime.
int64_t LocalMidnight(int64_t unix_seconds) {
  const auto t = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  tm.tm_hour = 0;
  tm.tm_min = 0;
  tm.tm_sec = 0;
  // -1 lets mktime work out daylight saving itself, so the result is that day's real midnight even
  // if the offset differs from the one at unix_seconds.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

// mktime normalises the out-of-range fields, e.g. day 1 minus 1 becomes the last day of the
// previous month and tm_sec 3600 becomes 01:00:00.
int64_t LocalTimeOf(int64_t today_start, int days_ago, int seconds_of_day) {
  const auto t = static_cast<std::time_t>(today_start);
  std::tm tm{};
  localtime_r(&t, &tm);
  tm.tm_mday -= days_ago;
  tm.tm_hour = 0;
  tm.tm_min = 0;
  tm.tm_sec = seconds_of_day;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

// Cents as yuan with two decimals, e.g. 8990 -> "89.90".
std::string Money(int64_t cents) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%lld.%02lld", static_cast<long long>(cents / 100),
                static_cast<long long>(cents % 100));
  return buffer;
}

// A roll of 0..5 picks one of six shapes: zero, a small exact number, hundreds or thousands with
// "+", a "1.N万+" figure, or a three-digit number.
std::string VagueCount(Rng& rng) {
  switch (rng.Range(0, 5)) {
    case 0:
      return "0";
    case 1:
      return std::to_string(rng.Range(1, 99));
    case 2:
      return std::to_string(rng.Range(1, 9) * 100) + "+";
    case 3:
      return std::to_string(rng.Range(1, 9) * 1000) + "+";
    case 4:
      return "1." + std::to_string(rng.Range(1, 9)) + "万+";
    default:
      return std::to_string(rng.Range(100, 999));
  }
}

// Days before today: mostly spread over today, yesterday, the last week and older, so the
// per-shop counts of today / yesterday / the last days are all non-trivial.
int PickDaysAgo(Rng& rng) {
  // Rolls 0-11 give today, 12-26 yesterday, 27-54 two to six days, 55-59 exactly a week, the rest
  // 8 to 90 days.
  const int64_t roll = rng.Range(0, 99);
  if (roll < 12) return 0;
  if (roll < 27) return 1;
  if (roll < 55) return static_cast<int>(rng.Range(2, 6));
  if (roll < 60) return 7;
  return static_cast<int>(rng.Range(8, 90));
}

// Odd titles cycle through kOddTitles by index and draw nothing from rng; ordinary ones join an
// adjective, a product and a tail, sometimes with a leading emoji.
std::string MakeTitle(Rng& rng, bool odd_titles, size_t index) {
  if (odd_titles) return kOddTitles[index % kOddTitles.size()];
  std::string title = std::string(rng.Pick(kAdjectives)) + rng.Pick(kProducts) + rng.Pick(kTails);
  if (rng.Chance(6)) title = std::string(rng.Pick(kSparkles)) + title;
  return title;
}

void FillItems(Shop& shop, int count, bool odd_titles, int64_t today_start, Rng& rng,
               IdMaker& ids) {
  shop.items.reserve(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) {
    Item item;
    item.item_id = ids.Make('6', 11);
    item.title = MakeTitle(rng, odd_titles, static_cast<size_t>(k));
    // Whole yuan 9..999, with .90 added depending on Chance(50), e.g. 89*100+90 = 8990; the
    // promotion price is 60-95 % of that truncated to cents, e.g. 8990*80/100 = 7192 -> "71.92".
    const int64_t cents = rng.Range(9, 999) * 100 + (rng.Chance(50) ? 0 : 90);
    item.price = Money(cents);
    item.price_text = Money(cents * rng.Range(60, 95) / 100);
    item.sell_count = VagueCount(rng);
    item.fav_count = std::to_string(rng.Range(0, 20000));
    item.rate_count = std::to_string(rng.Range(0, 5000));
    // Every third generated item (k = 2, 5, ...) gets a .png picture, the rest .jpg.
    item.pic_path = "/pic/item/" + item.item_id + (k % 3 == 2 ? ".png" : ".jpg");
    // The first two items of a shop of some size are today's and yesterday's, so every such
    // shop has something in both counts.
    item.days_ago = count >= 8 && k < 2 ? k : PickDaysAgo(rng);
    // Today's items lie in the first minutes after midnight so that none is in the future;
    // no item sits exactly on a day boundary (00:00:00 or 23:59:59).
    const int seconds = item.days_ago == 0 ? static_cast<int>(rng.Range(30, 599))
                                           : static_cast<int>(rng.Range(60, 86339));
    // Only millisecond shops get a sub-second part, so for second shops time_ms / 1000 is exact.
    const int64_t millis = shop.millis_times ? rng.Range(0, 999) : 0;
    item.time_ms = LocalTimeOf(today_start, item.days_ago, seconds) * 1000 + millis;
    shop.items.push_back(std::move(item));
  }
  // Newest first; equal times fall back to ascending item id so the order is fixed.
  std::sort(shop.items.begin(), shop.items.end(), [](const Item& a, const Item& b) {
    return a.time_ms != b.time_ms ? a.time_ms > b.time_ms : a.item_id < b.item_id;
  });
  // The text fields derive from time_ms and are filled after sorting.
  for (Item& item : shop.items) {
    item.time_field =
        shop.millis_times ? std::to_string(item.time_ms) : std::to_string(item.time_ms / 1000);
    item.local_time = LocalDateTimeText(item.time_ms / 1000);
  }
}

// Retries until the name is new; the set is pre-filled with the special shops' names, so no
// regular shop takes one.
std::string UniqueName(Rng& rng, std::unordered_set<std::string>& used, bool with_ampersand) {
  for (;;) {
    std::string name = std::string(rng.Pick(kPrefixes)) + (with_ampersand ? "&" : "") +
                       rng.Pick(kTrades) + rng.Pick(kSuffixes);
    if (used.insert(name).second) return name;
  }
}

// special becomes Shop::special, items is the item count, millis the time format, odd_titles
// whether titles come from kOddTitles.
struct SpecialShop {
  const char* special;
  const char* name;
  const char* id;  // empty: a random id
  int items;
  bool millis;
  bool odd_titles;
};

// Shops that exercise the awkward corners of the protocol; each is found by its name.
constexpr std::array kSpecialShops = {
    SpecialShop{"quote-id", "单引号小铺", "2201'4496", 12, false, false},
    SpecialShop{"quot-name", "\"优选\"好物馆", "", 9, true, false},
    SpecialShop{"twin-without-userid", "同名测试店", "", 6, false, false},
    SpecialShop{"emoji-titles", "表情包小店", "", 6, true, true},
    SpecialShop{"empty", "空空如也小店", "", 0, false, false},
    SpecialShop{"big", "大货仓旗舰店", "", 200, true, false},
};

// Shop ids and the reserve items come from a stream of their own, so the rest of the data set
// is the same as without them.
void AddShopIdsAndReserve(Dataset& data, const DatasetOptions& options) {
  // Both makers share stream 3; the leads '5' and '7' keep shop ids and reserve ids apart from
  // each other and from seller ids ('2') and item ids ('6').
  Rng rng(MixSeed(options.seed, 3));
  IdMaker shop_ids(rng);
  IdMaker item_ids(rng);
  for (size_t s = 0; s < data.shops.size(); ++s) {
    Shop& shop = data.shops[s];
    shop.shop_id = shop_ids.Make('5', 8);
    data.shop_by_shop_id.emplace(shop.shop_id, s);
    // Every shop, special or not, gets kReleaseReserve reserve items.
    for (size_t j = 0; j < kReleaseReserve; ++j) {
      Item item;
      item.item_id = item_ids.Make('7', 11);
      item.title = "上新" + MakeTitle(rng, false, j);
      const int64_t cents = rng.Range(9, 999) * 100;
      item.price = Money(cents);
      item.price_text = Money(cents * rng.Range(60, 95) / 100);
      // Counts start at zero since the item is new.
      item.sell_count = "0";
      item.fav_count = "0";
      item.rate_count = "0";
      item.pic_path = "/pic/item/" + item.item_id + ".jpg";
      // Each release is newer than everything listed before it.
      item.time_ms = (options.now_seconds + static_cast<int64_t>(j)) * 1000;
      item.time_field =
          shop.millis_times ? std::to_string(item.time_ms) : std::to_string(item.time_ms / 1000);
      item.local_time = LocalDateTimeText(item.time_ms / 1000);
      data.reserve_by_id.emplace(item.item_id, std::make_pair(s, j));
      shop.reserve.push_back(std::move(item));
    }
  }
}

}  // namespace

// Only listed items are in item_by_id, so a reserve item id gives nullptr; the pointer is valid
// while the shops and their item vectors stay unchanged.
const Item* Dataset::FindItem(const std::string& item_id) const {
  const auto it = item_by_id.find(item_id);
  if (it == item_by_id.end()) return nullptr;
  return &shops[it->second.first].items[it->second.second];
}

// Keyed by seller id (Shop::id); the shop's own shop_id is looked up in shop_by_shop_id.
const Shop* Dataset::FindShop(const std::string& shop_id) const {
  const auto it = shop_by_id.find(shop_id);
  return it == shop_by_id.end() ? nullptr : &shops[it->second];
}

Dataset BuildDataset(const DatasetOptions& options) {
  Dataset data;
  data.today_start = LocalMidnight(options.now_seconds);
  data.today = LocalDateTimeText(data.today_start).substr(0, 10);

  // Ranks use their own stream, so drawing a rank never shifts names, prices or times.
  Rng rng(MixSeed(options.seed, 1));
  Rng rank_rng(MixSeed(options.seed, 2));
  IdMaker ids(rng);
  std::unordered_set<std::string> names;
  // Special names and fixed ids are claimed before any regular shop is made, so random names and
  // ids never repeat them.
  for (const SpecialShop& special : kSpecialShops) {
    names.insert(special.name);
    if (*special.id) ids.Reserve(special.id);
  }

  for (int i = 0; i < options.shops; ++i) {
    Shop shop;
    shop.id = ids.Make('2', 9);
    // Shop 1 always has an ampersand in its name, shop 0 never, later shops by chance.
    shop.name = UniqueName(rng, names, i == 1 || (i > 1 && rng.Chance(15)));
    // Indexes 3, 8, 13, ... have no area; even indexes list times in milliseconds.
    shop.area = i % 5 == 3 ? "" : rng.Pick(kAreas);
    shop.total_sold = std::to_string(rng.Range(0, 250000));
    shop.logo_path = "/pic/shop/" + std::to_string(i) + (i % 2 == 1 ? ".png" : ".jpg");
    shop.millis_times = i % 2 == 0;
    // A non-negative options.items fixes the count (0 gives empty shops); -1 draws 8..70.
    const int count = options.items >= 0 ? options.items : static_cast<int>(rng.Range(8, 70));
    FillItems(shop, count, false, data.today_start, rng, ids);
    data.shops.push_back(std::move(shop));
  }
  if (options.specials) {
    for (const SpecialShop& special : kSpecialShops) {
      Shop shop;
      shop.special = special.special;
      shop.id = *special.id ? std::string(special.id) : ids.Make('2', 9);
      shop.name = special.name;
      shop.area = rng.Pick(kAreas);
      shop.total_sold = std::to_string(rng.Range(0, 250000));
      const size_t n = data.shops.size();
      // The logo number is the shop's index in shops, continuing after the regular shops.
      shop.logo_path = "/pic/shop/" + std::to_string(n) + (n % 2 == 1 ? ".png" : ".jpg");
      shop.millis_times = special.millis;
      FillItems(shop, special.items, special.odd_titles, data.today_start, rng, ids);
      data.shops.push_back(std::move(shop));
    }
  }

  for (size_t s = 0; s < data.shops.size(); ++s) {
    const Shop& shop = data.shops[s];
    data.shop_by_id.emplace(shop.id, s);
    for (size_t k = 0; k < shop.items.size(); ++k)
      data.item_by_id.emplace(shop.items[k].item_id, std::make_pair(s, k));

    // OR-ing 2 makes every drawn rank at least 2, leaving ranks 0 and 1 for the fixed placements
    // below.
    SearchEntry entry{shop.name,           shop.id,
                      shop.area,           shop.total_sold,
                      shop.logo_path,      static_cast<int>(s),
                      rank_rng.Next() | 2, 0};
    // Shop 0's exact match always comes after its decoys, shop 2's always first, the others
    // wherever their rank puts them.
    if (s == 0) entry.rank = UINT64_MAX;
    if (s == 2) entry.rank = 1;
    data.search_entries.push_back(entry);

    // The twin's extra entry has rank 0, ahead of every drawn rank, with no seller id or area and
    // no decoys.
    if (shop.special == "twin-without-userid") {
      // Same name, listed first, but its medal address has no "userid=".
      data.search_entries.push_back(SearchEntry{shop.name, "", "", "0", shop.logo_path, -1, 0, 0});
      continue;
    }
    if (!shop.special.empty()) continue;
    // One to three decoys; the form index (d + s) mod 4 rotates, so neighbouring shops start on
    // different forms.
    const int decoys = static_cast<int>(rng.Range(1, 3));
    for (int d = 0; d < decoys; ++d) {
      char buffer[256];
      std::snprintf(buffer, sizeof buffer,
                    kDecoyForms[static_cast<size_t>(d + static_cast<int>(s)) % kDecoyForms.size()],
                    shop.name.c_str());
      // A decoy gets a fresh seller id, an area only for odd d, a small sold count, any shop's
      // logo, and shop_index -1.
      data.search_entries.push_back(SearchEntry{
          buffer, ids.Make('2', 9), d % 2 == 0 ? "" : std::string(rng.Pick(kAreas)),
          std::to_string(rng.Range(0, 5000)),
          data.shops[static_cast<size_t>(rng.Range(0, static_cast<int64_t>(data.shops.size()) - 1))]
              .logo_path,
          -1, rank_rng.Next() | 2, 0});
    }
  }
  // Reference styles cycle 0, 1, 2 over all entries in list order.
  for (size_t e = 0; e < data.search_entries.size(); ++e) {
    data.search_entries[e].reference_style = static_cast<int>(e % 3);
  }
  // Runs after every other draw, on its own stream.
  AddShopIdsAndReserve(data, options);
  return data;
}

}  // namespace qinghe::sim
