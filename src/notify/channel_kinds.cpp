/*
 * Keeps one constant row per channel kind and answers lookups by kind or by settings name from it.
 * ReadReply handles the HTTP status itself and passes only a 2xx body to the kind's reader.
 * ChannelProblem chooses between mail checks and address checks using the row's mail flag.
 */
#include "notify/channel_kinds.h"

#include <array>
#include <optional>
#include <string>

#include "notify/robot_sign.h"

namespace qinghe {
namespace {

bool IsHttpAddress(std::string_view url) {
  return url.starts_with("https://") || url.starts_with("http://");
}

// The order of these rows is the order ChannelKinds returns, and KindInfo's fallback indexes into
// it. Moving the webhook row changes what an unlisted kind maps to.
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
  // A kind value with no row gets the webhook row, so every caller still receives a row it can
  // read.
  return kKinds[3];  // webhook
}

std::string_view ChannelKindName(ChannelKind kind) {
  return KindInfo(kind).name;
}

std::optional<ChannelKind> ChannelKindOfName(std::string_view name) {
  for (const ChannelKindInfo& info : ChannelKinds()) {
    if (info.name == name) return info.kind;
  }
  return std::nullopt;
}

ReplyVerdict ReadReply(ChannelKind kind, int status, std::string_view body) {
  // This is checked before the 2xx range. A 503 or 429 gives a verdict with retry set, so
  // PostMessage tries again; a 404 falls to the next branch and is not retried.
  if (status >= 500 || status == 429) {
    return {false, true, "HTTP " + std::to_string(status)};
  }
  if (status < 200 || status >= 300) {
    return {false, false, "HTTP " + std::to_string(status)};
  }
  const auto read = KindInfo(kind).read_reply;
  return read != nullptr ? read(body) : ReplyVerdict{true, false, {}};
}

std::string ChannelProblem(const ChannelConfig& channel) {
  if (channel.name.empty()) return "名称为空";
  if (KindInfo(channel.kind).mail) {
    if (channel.smtp_host.empty()) return "缺少邮件服务器";
    if (channel.mail_from.empty()) return "缺少发件人";
    if (channel.mail_to.empty()) return "缺少收件人";
    // Unencrypted SMTP is accepted only for the loopback host names; kPlain with any other host is
    // reported as a problem.
    if (channel.security == MailSecurity::kPlain && channel.smtp_host != "127.0.0.1" &&
        channel.smtp_host != "localhost" && channel.smtp_host != "::1") {
      return "不加密的邮件服务器只允许本机地址";
    }
    return {};
  }
  if (channel.url.empty()) return "缺少地址";
  if (!IsHttpAddress(channel.url)) return "地址须以 http:// 或 https:// 开头";
  return {};
}

}  // namespace qinghe
