#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "notify/channel_config.h"
#include "notify/notify_item.h"

namespace qinghe {

// One piece of alert work for a set of channels.
struct NotifyJob {
  enum class Kind {
    kNewItems,       // each channel's items stored since its last alert (the alert ledger)
    kDigest,         // the digest of `day`, once per channel
    kTest,           // "发送测试消息" to the one channel, enabled or not; no store involved
    kStartChannels,  // channels new to the ledger start at the current end of the items
  };
  Kind kind = Kind::kNewItems;
  std::string day;  // kDigest: "yyyy-MM-dd"
  std::vector<ChannelConfig> channels;
  std::string item_page = std::string(kDefaultItemPage);
};

NotifyJob NewItemsJob(std::vector<ChannelConfig> channels, std::string item_page);
NotifyJob DigestJob(std::string day, std::vector<ChannelConfig> channels, std::string item_page);
NotifyJob StartChannelsJob(std::vector<ChannelConfig> channels);
// "发送测试消息": one sample item, sent to the given channel whether enabled or not.
NotifyJob TestJob(const ChannelConfig& channel);
// The sample alert of a test message.
NotifyBatch TestBatch(const ChannelConfig& channel);

// Whether a digest for today is due at `hour` (0-23) of the local clock for a digest hour
// `digest_hour` (-1: never): from that hour to the end of the day.
bool DigestDue(int digest_hour, int hour);

}  // namespace qinghe
