#pragma once

#include <string>
#include <string_view>

#include "notify/channel_json.h"
#include "notify/secret_store.h"

namespace qinghe {

class LocalDb;

// Keys in qinghe_settings: the channels as a JSON array without their secrets, and the hour of
// the daily digest ("-1": none).
inline constexpr std::string_view kNotifyChannelsKey = "notify_channels";
inline constexpr std::string_view kNotifyDigestHourKey = "notify_digest_hour";

// The channels of qinghe_settings with their secrets from `secrets`. Unreadable or absent
// settings give no channels and no digest.
NotifyConfig LoadNotifyConfig(LocalDb& db, SecretStore& secrets);

// Stores the channels (their secrets in `secrets` only) and the digest hour, and forgets the
// secrets of channels no longer present. False with `error` set when a write fails.
bool SaveNotifyConfig(LocalDb& db, SecretStore& secrets, const NotifyConfig& config,
                      std::string* error);

}  // namespace qinghe
