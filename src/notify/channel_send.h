#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>

#include "notify/channel_config.h"
#include "notify/notify_item.h"

namespace qinghe {

struct SendOptions {
  std::stop_token stop;       // ends a transfer or a back-off wait within about a second
  std::string extra_ca_file;  // one more trusted CA (tests with a local TLS server)
  // Unix time in milliseconds for the robots' signatures; empty: the system clock.
  std::function<std::int64_t()> clock_ms;
  // Messages of this alert the channel accepted before (an earlier try of the same batch):
  // they are not sent again.
  std::size_t first_part = 0;
  // Told after each message the channel accepted, with the count accepted so far.
  std::function<void(std::size_t parts_done)> on_part;
};

// How sending one alert to one channel went.
struct ChannelResult {
  bool ok = false;
  std::size_t messages = 0;  // messages the channel accepted
  std::size_t items = 0;     // items that passed the channel's filter
  std::size_t left_out = 0;  // of those, items that did not fit into the messages
  std::size_t parts = 0;     // messages of the whole alert (earlier tries included)
  int attempts = 0;          // requests made, retries included
  // A message went out but no answer came within the time-out, so the channel may have it: the
  // alert counts as sent ("可能已送达"); its id lets the receiver drop a repeat.
  bool maybe_delivered = false;
  std::string detail;  // why it failed; secrets of the channel already removed
};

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

// `text` with every secret value of the channel replaced by "***".
std::string RedactSecrets(std::string text, const ChannelConfig& channel);

}  // namespace qinghe
