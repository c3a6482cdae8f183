#include "notify/channel_config.h"

#include <array>
#include <utility>

#include "notify/channel_kinds.h"

namespace qinghe {
namespace {

constexpr std::array<std::pair<MailSecurity, std::string_view>, 3> kSecurityNames{{
    {MailSecurity::kStartTls, "starttls"},
    {MailSecurity::kImplicitTls, "tls"},
    {MailSecurity::kPlain, "plain"},
}};

bool IsHttpAddress(std::string_view url) {
  return url.starts_with("https://") || url.starts_with("http://");
}

}  // namespace

std::string_view ChannelKindName(ChannelKind kind) {
  return KindInfo(kind).name;
}

std::optional<ChannelKind> ChannelKindOfName(std::string_view name) {
  for (const ChannelKindInfo& info : ChannelKinds()) {
    if (info.name == name) return info.kind;
  }
  return std::nullopt;
}

std::string_view MailSecurityName(MailSecurity security) {
  for (const auto& [s, name] : kSecurityNames) {
    if (s == security) return name;
  }
  return "starttls";
}

std::optional<MailSecurity> MailSecurityOfName(std::string_view name) {
  for (const auto& [security, n] : kSecurityNames) {
    if (n == name) return security;
  }
  return std::nullopt;
}

std::vector<std::string> SecretValuesOf(const ChannelConfig& channel) {
  std::vector<std::string> values;
  for (const std::string* value : {&channel.url, &channel.secret, &channel.password}) {
    if (!value->empty()) values.push_back(*value);
  }
  // The key of a robot address travels as a query value (WeCom's key, DingTalk's access_token)
  // or as the last path segment (Feishu's hook); a message naming only that part must not
  // show it either. Short pieces are left alone: they are no key and would blot out words.
  constexpr std::size_t kKeyLength = 8;
  const std::string_view url = channel.url;
  const std::size_t scheme = url.find("://");
  const std::size_t path = url.find('/', scheme == std::string_view::npos ? 0 : scheme + 3);
  const std::size_t query = url.find('?');
  if (path != std::string_view::npos) {
    const std::string_view route =
        url.substr(path, query == std::string_view::npos ? std::string_view::npos : query - path);
    const std::string_view last = route.substr(route.rfind('/') + 1);
    if (last.size() >= kKeyLength) values.emplace_back(last);
  }
  if (query != std::string_view::npos) {
    std::string_view rest = url.substr(query + 1);
    while (!rest.empty()) {
      const std::size_t amp = rest.find('&');
      const std::string_view pair = rest.substr(0, amp);
      const std::size_t eq = pair.find('=');
      const std::string_view value = eq == std::string_view::npos ? pair : pair.substr(eq + 1);
      if (value.size() >= kKeyLength) values.emplace_back(value);
      rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    }
  }
  return values;
}

std::string* SecretField(ChannelConfig& channel, std::string_view field) {
  if (field == "url") return &channel.url;
  if (field == "secret") return &channel.secret;
  if (field == "password") return &channel.password;
  return nullptr;
}

std::string ChannelProblem(const ChannelConfig& channel) {
  if (channel.name.empty()) return "名称为空";
  if (KindInfo(channel.kind).mail) {
    if (channel.smtp_host.empty()) return "缺少邮件服务器";
    if (channel.mail_from.empty()) return "缺少发件人";
    if (channel.mail_to.empty()) return "缺少收件人";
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
