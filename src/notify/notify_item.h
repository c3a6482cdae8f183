#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "store/store_types.h"

namespace qinghe {

// One new item as an alert carries it. Every field is UTF-8 text as stored.
struct NotifyItem {
  std::string item_id;
  std::string title;
  std::string shop_id;
  std::string shop_name;
  std::string price;       // the list price as stored ("129.00"); may be empty
  std::string first_seen;  // when our store first saw it, "yyyy-MM-dd HH:mm:ss"
  std::string url;         // the item's page

  bool operator==(const NotifyItem&) const = default;
};

// What one alert is about.
enum class BatchKind {
  kRun,     // items stored since the channel's last alert
  kDigest,  // the day's new arrivals, sent at the chosen hour
  kTest,    // "发送测试消息": a sample item, no store involved
};

struct NotifyBatch {
  BatchKind kind = BatchKind::kRun;
  std::string run_time;  // "yyyy-MM-dd HH:mm:ss" of the run (or the digest's day)
  std::vector<NotifyItem> items;
  // The id of this alert on this channel without its part number (see alert_id.h); every
  // message carries it with its part. Empty: the messages carry none.
  std::string alert_base;
  // Digest: of `items`, the first `late_items` were stored on the day before, after that day's
  // digest had gone out ("另有 N 件为昨日汇总后上新").
  std::size_t late_items = 0;
};

// The number of distinct shops among the items.
std::size_t ShopCountOf(const std::vector<NotifyItem>& items);

// The marketplace's item page host; an item's address is base + "/item.htm?id=" + id.
inline constexpr std::string_view kDefaultItemPage = "https://item.taobao.com";
std::string ItemPageUrl(std::string_view item_page, std::string_view item_id);

// Stored items as an alert carries them.
std::vector<NotifyItem> NotifyItemsOf(std::vector<ItemRecord> records, std::string_view item_page);

}  // namespace qinghe
