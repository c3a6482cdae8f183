/*
 * Converts channel settings and the whole notify config between JSON and the structs.
 * ChannelToJson writes secrets only on request and mail members only for a mail kind.
 * ChannelFromJson starts from the struct's defaults, reads each present member with a type check,
 * resolves the kind and security names, then clamps the numeric limits into range.
 * ParseNotifyConfig reads digest_hour and the channel array and rejects a repeated name;
 * NotifyConfigText writes the same shape back. Each failure returns nullopt and, when error is
 * given, a Chinese message in it.
 */
#include "notify/channel_json.h"

#include <set>

#include "notify/channel_kinds.h"

namespace qinghe {
namespace {

using nlohmann::json;

// Reads member `key` of `object` into `out` when present; false with `error` set when it has
// the wrong type.
template <typename T>
bool ReadMember(const json& object, const char* key, T& out, std::string* error) {
  // An absent or null member leaves out's current value, so the defaults survive.
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  try {
    // get throws a json::exception when the member's type does not fit T; that becomes the type
    // error below.
    out = it->get<T>();
    return true;
  } catch (const json::exception&) {
    if (error) *error = std::string("成员 ") + key + " 的类型不对";
    return false;
  }
}

bool ReadPrice(const json& object, const char* key, std::optional<double>& out,
               std::string* error) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  // Prices must be JSON numbers; an integer such as 5 passes and reads as 5.0.
  if (!it->is_number()) {
    if (error) *error = std::string("成员 ") + key + " 须是数字";
    return false;
  }
  out = it->get<double>();
  return true;
}

int Clamp(int value, int low, int high) {
  return value < low ? low : value > high ? high : value;
}

}  // namespace

json ChannelToJson(const ChannelConfig& c, bool with_secrets) {
  json o = json::object();
  o["name"] = c.name;
  o["type"] = std::string(ChannelKindName(c.kind));
  o["enabled"] = c.enabled;
  if (with_secrets) {
    o["url"] = c.url;
    o["secret"] = c.secret;
  }
  // Mail members appear only for a kind whose KindInfo marks it as mail.
  if (KindInfo(c.kind).mail) {
    o["smtp_host"] = c.smtp_host;
    o["smtp_port"] = c.smtp_port;
    o["security"] = std::string(MailSecurityName(c.security));
    o["username"] = c.username;
    if (with_secrets) o["password"] = c.password;
    o["from"] = c.mail_from;
    o["to"] = c.mail_to;
  }
  json filter = json::object();
  filter["shops"] = c.filter.shop_ids;
  // An absent price bound is left out of the object, not written as null.
  if (c.filter.min_price) filter["min_price"] = *c.filter.min_price;
  if (c.filter.max_price) filter["max_price"] = *c.filter.max_price;
  filter["keywords"] = c.filter.keywords;
  o["filter"] = filter;
  o["timeout_ms"] = c.timeout_ms;
  o["attempts"] = c.attempts;
  o["backoff_ms"] = c.backoff_ms;
  o["retry_after_ms"] = c.retry_after_ms;
  return o;
}

std::optional<ChannelConfig> ChannelFromJson(const json& o, std::string* error) {
  if (!o.is_object()) {
    if (error) *error = "通道须是 JSON 对象";
    return std::nullopt;
  }
  ChannelConfig c;
  // Defaults when type or security are missing: a webhook channel with STARTTLS.
  std::string type = "webhook";
  std::string security = "starttls";
  // Stops at the first member of the wrong type, with error naming that member.
  if (!ReadMember(o, "name", c.name, error) || !ReadMember(o, "type", type, error) ||
      !ReadMember(o, "enabled", c.enabled, error) || !ReadMember(o, "url", c.url, error) ||
      !ReadMember(o, "secret", c.secret, error) ||
      !ReadMember(o, "smtp_host", c.smtp_host, error) ||
      !ReadMember(o, "smtp_port", c.smtp_port, error) ||
      !ReadMember(o, "security", security, error) ||
      !ReadMember(o, "username", c.username, error) ||
      !ReadMember(o, "password", c.password, error) || !ReadMember(o, "from", c.mail_from, error) ||
      !ReadMember(o, "to", c.mail_to, error) || !ReadMember(o, "timeout_ms", c.timeout_ms, error) ||
      !ReadMember(o, "attempts", c.attempts, error) ||
      !ReadMember(o, "backoff_ms", c.backoff_ms, error) ||
      !ReadMember(o, "retry_after_ms", c.retry_after_ms, error)) {
    return std::nullopt;
  }
  const std::optional<ChannelKind> kind = ChannelKindOfName(type);
  if (!kind) {
    if (error) *error = "未知的通道类型 " + type;
    return std::nullopt;
  }
  c.kind = *kind;
  const std::optional<MailSecurity> mail_security = MailSecurityOfName(security);
  if (!mail_security) {
    if (error) *error = "未知的加密方式 " + security;
    return std::nullopt;
  }
  c.security = *mail_security;
  // An absent or null filter keeps the empty filter that lets every item through.
  if (const auto f = o.find("filter"); f != o.end() && !f->is_null()) {
    if (!f->is_object() || !ReadMember(*f, "shops", c.filter.shop_ids, error) ||
        !ReadPrice(*f, "min_price", c.filter.min_price, error) ||
        !ReadPrice(*f, "max_price", c.filter.max_price, error) ||
        !ReadMember(*f, "keywords", c.filter.keywords, error)) {
      // A failing sub-member has already set error; only a filter that is no object gets this
      // message.
      if (error && error->empty()) *error = "filter 须是 JSON 对象";
      return std::nullopt;
    }
  }
  // Out-of-range limits are clamped, not refused: attempts 9 becomes 5, a timeout of 50 ms becomes
  // 100.
  c.timeout_ms = Clamp(c.timeout_ms, 100, 120000);
  c.attempts = Clamp(c.attempts, 1, 5);
  c.backoff_ms = Clamp(c.backoff_ms, 0, 60000);
  c.retry_after_ms = Clamp(c.retry_after_ms, 0, 3600000);
  // 0 stays allowed, leaving the port to follow from the security mode.
  c.smtp_port = Clamp(c.smtp_port, 0, 65535);
  return c;
}

std::optional<NotifyConfig> ParseNotifyConfig(std::string_view text, std::string* error) {
  // The non-throwing parse: bad JSON comes back as a discarded value instead of an exception.
  const json document = json::parse(text, nullptr, false);
  if (document.is_discarded() || !document.is_object()) {
    if (error) *error = "通知配置不是 JSON 对象";
    return std::nullopt;
  }
  NotifyConfig config;
  if (!ReadMember(document, "digest_hour", config.digest_hour, error)) return std::nullopt;
  // -1 passes as well as 0 to 23.
  if (config.digest_hour < -1 || config.digest_hour > 23) {
    if (error) *error = "digest_hour 须在 0 到 23 之间（-1 表示不发送）";
    return std::nullopt;
  }
  const auto channels = document.find("channels");
  // A document without a channels member gives a config with no channels.
  if (channels == document.end()) return config;
  if (!channels->is_array()) {
    if (error) *error = "channels 须是数组";
    return std::nullopt;
  }
  std::set<std::string> names;
  for (const json& item : *channels) {
    std::optional<ChannelConfig> channel = ChannelFromJson(item, error);
    if (!channel) return std::nullopt;
    // Names must be unique; a second channel with the same name fails the whole parse.
    if (!names.insert(channel->name).second) {
      if (error) *error = "通道名称重复：" + channel->name;
      return std::nullopt;
    }
    config.channels.push_back(std::move(*channel));
  }
  return config;
}

std::string NotifyConfigText(const NotifyConfig& config, bool with_secrets) {
  json channels = json::array();
  for (const ChannelConfig& channel : config.channels) {
    channels.push_back(ChannelToJson(channel, with_secrets));
  }
  json document = json::object();
  document["channels"] = std::move(channels);
  document["digest_hour"] = config.digest_hour;
  // Pretty-printed with an indent of two spaces.
  return document.dump(2);
}

}  // namespace qinghe
