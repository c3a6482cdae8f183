#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>

#include "notify/channel_config.h"
#include "notify/channel_result.h"
#include "notify/notify_item.h"

namespace qinghe {

// How long one alert to the channel may take at most: every try's time-out and back-off, for
// each of its messages, and a margin.
std::chrono::milliseconds SendingBound(const ChannelConfig& channel);

// Sends the alert to one channel: keeps the items that pass its filter (all items of a test
// message), builds the channel's messages within its size limit and sends them in order, each
// with the channel's time-out and up to `attempts` tries, waiting backoff_ms, 2 x backoff_ms, ...
// between tries. Network errors and 5xx answers are retried; an error code in the answer is a
// failure without retry. Stops at the first message that fails. Nothing to send (no item passed
// the filter) is a success with no message.
ChannelResult SendToChannel(const ChannelConfig& channel, const NotifyBatch& batch,
                            const SendOptions& options);

// The log line of a result, e.g. "通知「运营群」(wecom)：已发送 2 条消息，12 件宝贝，另有 3
// 件未列出" or "通知「运营群」(wecom) 发送失败：错误码 93000：invalid webhook url". Holds no secret
// of the channel.
std::string ResultLine(const ChannelConfig& channel, const ChannelResult& result);

}  // namespace qinghe
