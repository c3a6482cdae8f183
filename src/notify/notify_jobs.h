#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "notify/channel_config.h"
#include "notify/notify_item.h"

namespace qinghe {

class LocalDb;

// One alert to send to a set of channels.
struct NotifyJob {
  // Key of the sent-marks: "run:<after>-<upto>" for an update run, "digest:<day>" for a digest.
  // Empty for a test message, which is never marked.
  std::string run_key;
  NotifyBatch batch;
  std::vector<ChannelConfig> channels;  // the enabled ones are sent to
};

// The alert of an update run that stored the rows after `after_row` (a LastItemRowId taken
// when the run started): every row stored since, up to the last row now. Nothing when no item
// was stored, no channel is enabled or the store cannot be read.
std::optional<NotifyJob> UpdateRunJob(LocalDb& db, std::int64_t after_row,
                                      const std::vector<ChannelConfig>& channels,
                                      std::string_view item_page);

// The digest of `day` ("yyyy-MM-dd"): every item first seen that day. Nothing when there are
// none or no channel is enabled.
std::optional<NotifyJob> DigestJob(LocalDb& db, std::string_view day,
                                   const std::vector<ChannelConfig>& channels,
                                   std::string_view item_page);

// "发送测试消息": one sample item, sent to the given channel whether enabled or not.
NotifyJob TestJob(const ChannelConfig& channel);

// Whether a digest for today is due at `hour` (0-23) of the local clock for a digest hour
// `digest_hour` (-1: never): from that hour to the end of the day.
bool DigestDue(int digest_hour, int hour);

}  // namespace qinghe
