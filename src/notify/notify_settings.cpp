/*
 * Reads and writes the alert settings. The channels are kept as a JSON array under one settings
 * key, their secrets are kept apart in the secret store, and the digest hour is kept under a
 * second key. Loading reads the store and then fills in the secrets. Saving writes the secrets,
 * removes the secrets of dropped channels, writes both settings, then starts the channels in the
 * alert ledger, and it stops at the first failure.
 */
#include "notify/notify_settings.h"

#include <charconv>
#include <set>

#include "store/alert_ledger.h"
#include "store/settings_store.h"
#include "store/store.h"

namespace qinghe {
namespace {

// A missing key, text that does not parse, or JSON that is not an array gives no channels. Single
// entries that ChannelFromJson rejects are skipped instead of failing the whole list.
std::vector<ChannelConfig> StoredChannels(Store& db) {
  std::vector<ChannelConfig> channels;
  const std::optional<std::string> text = db.ReadSetting(kNotifyChannelsKey);
  if (!text) return channels;
  // With exceptions off, bad text yields a discarded value, which fails the is_array check below.
  const nlohmann::json list = nlohmann::json::parse(*text, nullptr, false);
  if (!list.is_array()) return channels;
  for (const nlohmann::json& item : list) {
    std::optional<ChannelConfig> channel = ChannelFromJson(item, nullptr);
    if (channel) channels.push_back(std::move(*channel));
  }
  return channels;
}

}  // namespace

NotifyConfig LoadNotifyConfig(Store& db, SecretStore& secrets, std::string* error) {
  NotifyConfig config = StoredNotifyConfig(db);
  FillNotifySecrets(config, secrets, error);
  return config;
}

NotifyConfig StoredNotifyConfig(Store& db) {
  NotifyConfig config;
  config.channels = StoredChannels(db);
  // Example: "8" gives 8 and "-1" gives -1, while "24", "abc" or an absent key leave
  // config.digest_hour at its default. from_chars reads a leading number, so "8x" also gives 8.
  if (const std::optional<std::string> hour = db.ReadSetting(kNotifyDigestHourKey)) {
    int value = -1;
    const auto [end, ec] = std::from_chars(hour->data(), hour->data() + hour->size(), value);
    if (ec == std::errc() && value >= -1 && value <= 23) config.digest_hour = value;
  }
  return config;
}

void FillNotifySecrets(NotifyConfig& config, SecretStore& secrets, std::string* error) {
  // The secret store's problem is reported only when there are channels to fill. Reading goes on
  // either way, and a field whose secret cannot be read keeps its current value.
  if (const std::string problem = config.channels.empty() ? std::string() : secrets.Problem();
      !problem.empty()) {
    if (error) *error = problem;
  }
  for (ChannelConfig& channel : config.channels) {
    for (std::string_view field : kSecretFields) {
      if (std::optional<std::string> value = secrets.Read(channel.name, field)) {
        *SecretField(channel, field) = std::move(*value);
      }
    }
  }
}

bool SaveNotifyConfig(Store& db, SecretStore& secrets, const NotifyConfig& config,
                      std::string* error) {
  // Holds each saved channel name, with duplicates merged. It later decides which old channels
  // lose their secrets and which names go to the ledger.
  std::set<std::string> kept;
  nlohmann::json list = nlohmann::json::array();
  for (const ChannelConfig& channel : config.channels) {
    kept.insert(channel.name);
    list.push_back(ChannelToJson(channel, false));
    ChannelConfig copy = channel;
    for (std::string_view field : kSecretFields) {
      // Every secret field is written, empty ones included. A failed write ends the save before
      // any setting is written, though the secrets of earlier channels may already be stored.
      if (!secrets.Write(channel.name, field, *SecretField(copy, field))) {
        const std::string problem = secrets.Problem();
        if (error) {
          *error = "无法保存通道「" + channel.name + "」的密钥" +
                   (problem.empty() ? std::string() : "：" + problem);
        }
        return false;
      }
    }
  }
  // The old list is read back before the new one is written, so this still sees the previous
  // channels; a channel's secrets go only when its name is gone.
  for (const ChannelConfig& old : StoredChannels(db)) {
    if (!kept.contains(old.name)) secrets.RemoveChannel(old.name);
  }
  const std::string text = list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // If the first write succeeds and the second fails, the channel list has already been replaced.
  if (!db.WriteSetting(kNotifyChannelsKey, text) ||
      !db.WriteSetting(kNotifyDigestHourKey, std::to_string(config.digest_hour))) {
    if (error) *error = "无法写入 sj.db 的设置表";
    return false;
  }
  // A channel new to the alert ledger starts at the items stored so far.
  std::string ledger_error;
  // Because `kept` is a std::set, the names reach the ledger sorted and without duplicates.
  if (!db.StartAlertChannels(std::vector<std::string>(kept.begin(), kept.end()), &ledger_error)) {
    if (error) *error = "提醒记录无法写入：" + ledger_error;
    return false;
  }
  return true;
}

}  // namespace qinghe
