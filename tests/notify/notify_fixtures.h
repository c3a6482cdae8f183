/*
 * Builders for sample items, batches and channels shared by the notify tests. Item i gets id 1000
 * + i, which is why tests look for "id=1001" and the like.
 */
#pragma once

#include <string>
#include <vector>

#include "notify/channel_config.h"
#include "notify/notify_item.h"

namespace qinghe::test {

// Item number `i` of shop `shop_id`.
inline NotifyItem SampleItem(int i, const std::string& shop_id = "s1",
                             const std::string& price = "99.00", std::string title = {}) {
  NotifyItem item;
  // For example, SampleItem(2) gets item id "1002" and the URL ending "id=1002".
  item.item_id = std::to_string(1000 + i);
  // With no title given, the title ends in the item number, so a keyword such as "连衣裙 2" picks out
  // one item.
  item.title = title.empty() ? "新款连衣裙 " + std::to_string(i) : std::move(title);
  item.shop_id = shop_id;
  item.shop_name = "青禾小店" + shop_id;
  item.price = price;
  item.first_seen = "2026-12-13 09:30:00";
  item.url = "https://item.taobao.com/item.htm?id=" + item.item_id;
  return item;
}

inline NotifyBatch SampleBatch(std::vector<NotifyItem> items) {
  NotifyBatch batch;
  // BatchKind::kRun, with a fixed run time that tests compare against the webhook's run_time and
  // the workbook's file name.
  batch.kind = BatchKind::kRun;
  batch.run_time = "2026-12-13 09:30:05";
  batch.items = std::move(items);
  return batch;
}

// A channel with short limits, so a test never waits long.
inline ChannelConfig TestChannel(ChannelKind kind, std::string url, std::string name = "测试群") {
  ChannelConfig channel;
  channel.name = std::move(name);
  channel.kind = kind;
  channel.url = std::move(url);
  // A 2 s timeout, 2 attempts and a 10 ms back-off keep retry tests fast.
  channel.timeout_ms = 2000;
  channel.attempts = 2;
  channel.backoff_ms = 10;
  return channel;
}

}  // namespace qinghe::test
