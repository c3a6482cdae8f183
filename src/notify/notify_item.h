#pragma once

#include <string>
#include <vector>

namespace qinghe {

// One new item as an alert carries it. Every field is UTF-8 text as stored in sj.db.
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
  kRun,     // the items an update run stored
  kDigest,  // the day's new arrivals, sent at the chosen hour
  kTest,    // "发送测试消息": a sample item, no store involved
};

struct NotifyBatch {
  BatchKind kind = BatchKind::kRun;
  std::string run_time;  // "yyyy-MM-dd HH:mm:ss" of the run (or the digest's day)
  std::vector<NotifyItem> items;
};

// The number of distinct shops among the items.
std::size_t ShopCountOf(const std::vector<NotifyItem>& items);

}  // namespace qinghe
