#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "notify/channel_config.h"

namespace qinghe {

// Channels as JSON objects:
//   {"name": "运营群", "type": "wecom"|"dingtalk"|"feishu"|"webhook"|"email", "enabled": true,
//    "url": "...", "secret": "...",
//    "smtp_host": "...", "smtp_port": 465, "security": "starttls"|"tls"|"plain",
//    "username": "...", "password": "...", "from": "...", "to": ["..."],
//    "filter": {"shops": ["id"], "min_price": 10, "max_price": 99.5, "keywords": ["..."]},
//    "timeout_ms": 10000, "attempts": 3, "backoff_ms": 2000, "retry_after_ms": 60000}
// Absent members keep their defaults. With `with_secrets` false the secret members are left out
// (that form is what sj.db holds).
nlohmann::json ChannelToJson(const ChannelConfig& channel, bool with_secrets);
// Nothing, with `error` set, when a member has the wrong type or value.
std::optional<ChannelConfig> ChannelFromJson(const nlohmann::json& object, std::string* error);

// The whole notification set-up: the channels and the digest hour (-1: no digest).
struct NotifyConfig {
  std::vector<ChannelConfig> channels;
  int digest_hour = -1;

  bool operator==(const NotifyConfig&) const = default;
};

// The text of a channel file for servers: {"channels": [...], "digest_hour": 9}, secrets
// included. Nothing with `error` set when the text is not such an object, a channel is wrong,
// or two channels share a name.
std::optional<NotifyConfig> ParseNotifyConfig(std::string_view text, std::string* error);
std::string NotifyConfigText(const NotifyConfig& config, bool with_secrets);

}  // namespace qinghe
