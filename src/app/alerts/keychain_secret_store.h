#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "notify/secret_store.h"

namespace qinghe {

// The channels' secrets in the system keychain (Secret Service, KWallet, macOS Keychain,
// Windows Credential Manager) through QtKeychain, under the service "qinghe-notify" and the key
// "<channel>/<field>". When no keychain answers, the owner-only file beside sj.db takes over.
// A secret put into the keychain is removed from the file, so no stale copy stays on disk.
// Calls block the calling thread until the keychain answers (a local event loop); the window
// makes them when the settings are loaded and saved only.
class KeychainSecretStore final : public SecretStore {
 public:
  explicit KeychainSecretStore(std::filesystem::path fallback_file);

  std::optional<std::string> Read(std::string_view channel, std::string_view field) override;
  bool Write(std::string_view channel, std::string_view field, std::string_view value) override;
  bool RemoveChannel(std::string_view channel) override;
  std::string Problem() override { return file_.Problem(); }

  // False once the keychain failed; everything then goes to the file.
  bool KeychainUsable() const { return keychain_usable_; }

 private:
  FileSecretStore file_;
  bool keychain_usable_ = true;
};

}  // namespace qinghe
