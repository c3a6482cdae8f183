#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qinghe {

// The kinds of channel; what each one is and does is its row in notify/channel_kinds.h.
enum class ChannelKind { kWeCom, kDingTalk, kFeishu, kWebhook, kEmail };

// Which items a channel wants. An empty list or an absent bound lets every item through.
struct ChannelFilter {
  std::vector<std::string> shop_ids;
  std::optional<double> min_price;
  std::optional<double> max_price;
  std::vector<std::string> keywords;  // an item passes when its title holds one of them

  bool operator==(const ChannelFilter&) const = default;
};

// How an e-mail channel reaches its server.
enum class MailSecurity {
  kStartTls,     // smtp://host:587, upgraded by STARTTLS (required)
  kImplicitTls,  // smtps://host:465
  kPlain,        // no TLS: accepted for a loopback server only
};

std::string_view MailSecurityName(MailSecurity security);
std::optional<MailSecurity> MailSecurityOfName(std::string_view name);

// One configured channel. `url`, `secret` and `password` are secrets: they are kept in the
// secret store, never in sj.db's tables, the log or an export.
struct ChannelConfig {
  std::string name;  // unique among the channels; shown in log lines
  ChannelKind kind = ChannelKind::kWebhook;
  bool enabled = true;

  std::string url;     // secret: robot or webhook address (the key is part of it)
  std::string secret;  // secret: DingTalk / Feishu signing secret; empty when unsigned

  // E-mail only.
  std::string smtp_host;
  int smtp_port = 0;  // 0: 587 for STARTTLS, 465 for implicit TLS, 25 for plain
  MailSecurity security = MailSecurity::kStartTls;
  std::string username;
  std::string password;  // secret
  std::string mail_from;
  std::vector<std::string> mail_to;

  ChannelFilter filter;

  // Sending limits; the defaults suit real servers, tests shorten them.
  int timeout_ms = 10000;  // per attempt
  int attempts = 3;        // first try plus retries, 1 to 5
  int backoff_ms = 2000;   // wait before the first retry, doubled for each further one
  // After a failed alert, the next run that alerts waits this long before trying the channel
  // again, doubled for each further failure (at most an hour).
  int retry_after_ms = 60000;

  bool operator==(const ChannelConfig&) const = default;
};

// The names of a channel's secret fields, as the secret store keys them.
inline constexpr std::string_view kSecretFields[] = {"url", "secret", "password"};
// The secret texts of a channel, for scrubbing log lines: each secret field, and the key part of
// a robot address on its own (a query value or the last path segment of eight characters or
// more).
std::vector<std::string> SecretValuesOf(const ChannelConfig& channel);
// The value of one secret field; null for another name.
std::string* SecretField(ChannelConfig& channel, std::string_view field);

// `text` with every secret value of the channel replaced by "***".
std::string RedactSecrets(std::string text, const ChannelConfig& channel);

}  // namespace qinghe
