#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qinghe {

// Where the channels' secrets live, by (channel name, field) — the field one of
// kSecretFields. sj.db never holds them.
class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // Nothing when no value is kept.
  virtual std::optional<std::string> Read(std::string_view channel, std::string_view field) = 0;
  // An empty value removes the entry. False when it could not be kept.
  virtual bool Write(std::string_view channel, std::string_view field, std::string_view value) = 0;
  // Removes every field of the channel.
  virtual bool RemoveChannel(std::string_view channel) = 0;
};

// The file beside sj.db for the command line and for desktops without a keychain.
inline constexpr std::string_view kSecretFileName = "notify-secrets.json";

// A JSON file readable by its owner only: created with mode 0600 and put in place by rename, so
// it is never readable by others, not even while being written; a file found with wider
// permissions is narrowed on the next write. Each call reads the file anew, so the window and
// qinghe-cli see each other's changes.
class FileSecretStore final : public SecretStore {
 public:
  explicit FileSecretStore(std::filesystem::path path) : path_(std::move(path)) {}

  std::optional<std::string> Read(std::string_view channel, std::string_view field) override;
  bool Write(std::string_view channel, std::string_view field, std::string_view value) override;
  bool RemoveChannel(std::string_view channel) override;

  const std::filesystem::path& Path() const { return path_; }

 private:
  using Entries = std::map<std::string, std::map<std::string, std::string>>;
  Entries Load() const;
  bool Save(const Entries& entries) const;

  std::filesystem::path path_;
};

// Secrets in memory, for tests and for channels read from a file given on the command line.
class MemorySecretStore final : public SecretStore {
 public:
  std::optional<std::string> Read(std::string_view channel, std::string_view field) override;
  bool Write(std::string_view channel, std::string_view field, std::string_view value) override;
  bool RemoveChannel(std::string_view channel) override;

 private:
  std::map<std::string, std::map<std::string, std::string>, std::less<>> entries_;
};

}  // namespace qinghe
