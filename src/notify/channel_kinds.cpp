#include "notify/channel_kinds.h"

#include <array>

#include "notify/robot_sign.h"

namespace qinghe {
namespace {

constexpr std::array<ChannelKindInfo, 5> kKinds{{
    {ChannelKind::kWeCom, "wecom", "企业微信群机器人", false, kMaxRobotMessages, WeComMessages,
     nullptr, ReadErrcodeReply},
    {ChannelKind::kDingTalk, "dingtalk", "钉钉群机器人", false, kMaxRobotMessages, DingTalkMessages,
     SignDingTalkRequest, ReadErrcodeReply},
    {ChannelKind::kFeishu, "feishu", "飞书群机器人", false, kMaxRobotMessages, FeishuMessages,
     SignFeishuRequest, ReadFeishuReply},
    {ChannelKind::kWebhook, "webhook", "Webhook", false, kMaxWebhookMessages, WebhookMessages,
     nullptr, nullptr},
    {ChannelKind::kEmail, "email", "电子邮件", true, 1, nullptr, nullptr, nullptr},
}};

}  // namespace

std::span<const ChannelKindInfo> ChannelKinds() {
  return kKinds;
}

const ChannelKindInfo& KindInfo(ChannelKind kind) {
  for (const ChannelKindInfo& info : kKinds) {
    if (info.kind == kind) return info;
  }
  return kKinds[3];  // webhook
}

}  // namespace qinghe
