#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "notify/channel_config.h"
#include "web/http_transport.h"

namespace qinghe {

// HMAC-SHA256 of `message` under `key`, the 32 raw bytes.
std::string HmacSha256(std::string_view key, std::string_view message);

// DingTalk's robot signature: base64(HMAC-SHA256(key = secret,
// message = timestamp_ms + "\n" + secret)), not yet URL-encoded.
std::string DingTalkSign(std::int64_t timestamp_ms, std::string_view secret);
// The robot address with "&timestamp=...&sign=..." appended (the sign URL-encoded), as DingTalk
// checks it. "?" instead of "&" when the address has no query.
std::string DingTalkSignedUrl(std::string_view url, std::int64_t timestamp_ms,
                              std::string_view secret);

// Feishu's robot signature: base64(HMAC-SHA256(key = timestamp_s + "\n" + secret,
// message = empty)); it travels in the body beside "timestamp".
std::string FeishuSign(std::int64_t timestamp_s, std::string_view secret);

// Signs one try of a robot message at `now_ms` with the channel's secret: DingTalk's signature
// goes into the address, Feishu's beside "timestamp" into the JSON body.
void SignDingTalkRequest(TransportRequest& request, const ChannelConfig& channel,
                         std::int64_t now_ms);
void SignFeishuRequest(TransportRequest& request, const ChannelConfig& channel,
                       std::int64_t now_ms);

}  // namespace qinghe
