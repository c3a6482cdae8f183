/*
 * Maps mail security modes to and from their config names, and collects a channel's secret texts
 * so RedactSecrets can blank them out of log lines. SecretValuesOf adds the non-empty secret
 * fields, then the key-like parts of the robot address; SecretField gives write access to a secret
 * field by the name the secret store uses.
 */
#include "notify/channel_config.h"

#include <array>
#include <utility>

namespace qinghe {
namespace {

// The one table both name lookups read, so each mode and its name match in both directions.
constexpr std::array<std::pair<MailSecurity, std::string_view>, 3> kSecurityNames{{
    {MailSecurity::kStartTls, "starttls"},
    {MailSecurity::kImplicitTls, "tls"},
    {MailSecurity::kPlain, "plain"},
}};

}  // namespace

std::string_view MailSecurityName(MailSecurity security) {
  for (const auto& [s, name] : kSecurityNames) {
    if (s == security) return name;
  }
  // An enum value not in the table reads as starttls.
  return "starttls";
}

std::optional<MailSecurity> MailSecurityOfName(std::string_view name) {
  for (const auto& [security, n] : kSecurityNames) {
    if (n == name) return security;
  }
  // Names match exactly, with case: "TLS" is no name.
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
  // The path begins at the first '/' after the scheme's "://"; the route runs up to the '?', and
  // its text after the last '/' is the candidate key.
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
      // A pair without '=' is taken whole as the value.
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

std::string RedactSecrets(std::string text, const ChannelConfig& channel) {
  for (const std::string& secret : SecretValuesOf(channel)) {
    // After a replacement the search resumes three characters on, just past the inserted "***".
    for (std::size_t at = text.find(secret); at != std::string::npos;
         at = text.find(secret, at + 3)) {
      text.replace(at, secret.size(), "***");
    }
  }
  return text;
}

}  // namespace qinghe
