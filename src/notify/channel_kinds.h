#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "notify/channel_config.h"
#include "notify/notify_item.h"
#include "notify/reply_check.h"
#include "notify/robot_messages.h"
#include "web/http_transport.h"

namespace qinghe {

// What one kind of channel is, in one row: its name in the settings, the caption of the settings
// window's type box, which fields it uses, how its messages are built, how a try is signed and
// how its answer is read. A new kind is its own file with these pieces and one row in
// channel_kinds.cpp.
struct ChannelKindInfo {
  ChannelKind kind;
  std::string_view name;     // the settings' "type": "wecom", "dingtalk", ...
  std::string_view caption;  // the settings window's type box: "企业微信群机器人", ...
  // Sent by e-mail: a mail server, sender and recipients instead of an address and secret.
  bool mail = false;
  // At most this many messages per alert.
  std::size_t max_messages = 1;
  // The request bodies of one alert; null for e-mail, which sends one mail with an attachment.
  ChannelMessages (*messages)(const NotifyBatch& batch) = nullptr;
  // Signs one try of a message with the time of the try (when the channel has a secret); null
  // when the kind is not signed.
  void (*sign)(TransportRequest& request, const ChannelConfig& channel,
               std::int64_t now_ms) = nullptr;
  // Reads the body of a 2xx answer; null when every 2xx answer is a success.
  ReplyVerdict (*read_reply)(std::string_view body) = nullptr;
};

// Every kind, in the order of the settings window's type box.
std::span<const ChannelKindInfo> ChannelKinds();

// The row of a kind.
const ChannelKindInfo& KindInfo(ChannelKind kind);

// Reads a channel's answer. The robots answer HTTP 200 with their own error code in the JSON:
// WeCom and DingTalk {"errcode":0,"errmsg":"ok"}, Feishu {"code":0,"msg":"success"} (older
// robots {"StatusCode":0,"StatusMessage":"success"}); a code other than 0, or an answer without
// one, is a failure. A generic webhook succeeds with any 2xx status. A 5xx status or 429 is worth
// a retry; any other status is a failure without retry.
ReplyVerdict ReadReply(ChannelKind kind, int status, std::string_view body);

// "wecom", "dingtalk", "feishu", "webhook", "email".
std::string_view ChannelKindName(ChannelKind kind);
std::optional<ChannelKind> ChannelKindOfName(std::string_view name);

// What is wrong with a channel ("名称为空", "缺少机器人地址", ...); empty when it can be used.
std::string ChannelProblem(const ChannelConfig& channel);

}  // namespace qinghe
