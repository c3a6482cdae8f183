#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "notify/notify_item.h"

namespace qinghe {

// The size limits of each channel, in bytes of UTF-8 as sent.
inline constexpr std::size_t kWeComContentLimit = 4096;   // markdown.content
inline constexpr std::size_t kDingTalkBodyLimit = 20000;  // the whole request body
inline constexpr std::size_t kFeishuBodyLimit = 20000;    // the whole request body (20 KB)
inline constexpr std::size_t kWebhookBodyLimit = std::size_t{256} * 1024;
// Room the sender adds to a Feishu body for "timestamp" and "sign".
inline constexpr std::size_t kFeishuSignRoom = 96;

// At most this many messages per alert and channel; a robot takes about 20 a minute.
inline constexpr std::size_t kMaxRobotMessages = 5;
inline constexpr std::size_t kMaxWebhookMessages = 20;

// The request bodies of one alert on one channel.
struct ChannelMessages {
  std::vector<std::string> bodies;  // JSON, ready to POST, in order
  std::size_t items_listed = 0;
  std::size_t items_left_out = 0;  // items that did not fit into the messages
};

// The first line of every alert, e.g. "店铺上新提醒：2 家店铺上新 5 件宝贝".
std::string AlertHeadline(const NotifyBatch& batch);
// The digest's note on the day before's items stored after its digest: "另有 N 件为昨日汇总后上新".
std::string LateNote(std::size_t late_items);
// The note closing the last message when items were left out: "另有 N 件宝贝未列出".
std::string LeftOutNote(std::size_t left_out);

// WeCom group robot: {"msgtype":"markdown","markdown":{"content":...}}, content within
// kWeComContentLimit.
ChannelMessages WeComMessages(const NotifyBatch& batch);
// DingTalk robot: {"msgtype":"markdown","markdown":{"title":...,"text":...}}.
ChannelMessages DingTalkMessages(const NotifyBatch& batch);
// Feishu robot: {"msg_type":"post","content":{"post":{"zh_cn":{"title":...,"content":[...]}}}},
// one paragraph per item (a link on the title, then price, shop and time).
ChannelMessages FeishuMessages(const NotifyBatch& batch);
// Generic webhook, the schema in docs/notify.md:
// {"event":"new_items"|"daily_digest"|"test","alert_id":"qh-r-…-1","run_time":...,"part":1,"parts":N,
//  "total_items":N,"left_out":K,"shops":[{"id","name","items"}],
//  "items":[{"id","title","shop_id","shop","price","first_seen","url"}]}
ChannelMessages WebhookMessages(const NotifyBatch& batch);

}  // namespace qinghe
