#pragma once

#include <string>
#include <string_view>

#include "notify/channel_json.h"
#include "notify/secret_store.h"

namespace qinghe {

class Store;

// Keys in qinghe_settings: the channels as a JSON array without their secrets, and the hour of
// the daily digest ("-1": none).
inline constexpr std::string_view kNotifyChannelsKey = "notify_channels";
inline constexpr std::string_view kNotifyDigestHourKey = "notify_digest_hour";

// The channels of qinghe_settings with their secrets from `secrets`. Unreadable or absent
// settings give no channels and no digest. When the secrets cannot be read (a damaged secret
// file), `error` names the problem and the channels come without secrets.
NotifyConfig LoadNotifyConfig(Store& db, SecretStore& secrets, std::string* error = nullptr);

// The two halves of LoadNotifyConfig, for a caller that reads the store on one thread and the
// secrets on another: the channels and the digest hour as stored (without secrets), and the
// channels' secrets filled in from `secrets` (with `error` as above).
NotifyConfig StoredNotifyConfig(Store& db);
void FillNotifySecrets(NotifyConfig& config, SecretStore& secrets, std::string* error = nullptr);

// Stores the channels (their secrets in `secrets` only) and the digest hour, forgets the
// secrets of channels no longer present, and starts the channels new to the alert ledger at the
// items stored so far. False with `error` set when a write fails.
bool SaveNotifyConfig(Store& db, SecretStore& secrets, const NotifyConfig& config,
                      std::string* error);

}  // namespace qinghe
