#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "notify/channel_send.h"

namespace qinghe {

class Store;

using AlertLogLine = std::function<void(const std::string& line)>;

// Sends one channel the items stored since its last alert, through the store's alert ledger
// (store/alert_ledger.h): claims a batch, sends it (the messages an earlier try delivered are
// skipped), and moves the channel's position past it, until nothing new is left. A failed batch
// is kept for the next run that alerts, which waits RetryAfterSeconds first; each run that finds
// the channel waiting says so in a log line. Every outcome worth knowing — sent, failed, held
// back, the store refusing a claim or a mark — is one log line naming the channel and the
// reason. The result is not ok when a send failed or the store refused.
ChannelResult SendNewItems(Store& db, const ChannelConfig& channel, std::string_view item_page,
                           const SendOptions& options, const AlertLogLine& log);

// The daily digest of `day` to one channel, once: the day's items stored until now, and the
// day before's items stored after its digest. Retried and logged like SendNewItems.
ChannelResult SendDigest(Store& db, const ChannelConfig& channel, std::string_view day,
                         std::string_view item_page, const SendOptions& options,
                         const AlertLogLine& log);

// The wait before the next try after `failures` failed tries: the channel's retry_after_ms,
// doubled for each further failure, at most an hour; in whole seconds, rounded up.
std::int64_t RetryAfterSeconds(const ChannelConfig& channel, int failures);

}  // namespace qinghe
