#pragma once

#include <filesystem>
#include <functional>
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
  // Why the secrets cannot be read right now (naming where they are kept); empty when they can.
  // A store with a problem reads nothing and writes nothing, so a damaged file is never taken
  // for an empty one nor overwritten with blanks.
  virtual std::string Problem() { return {}; }
};

// The file beside sj.db for the command line and for desktops without a keychain.
inline constexpr std::string_view kSecretFileName = "notify-secrets.json";

// A JSON file readable by its owner only: created with mode 0600 and put in place by rename, so
// it is never readable by others, not even while being written; a file found with wider
// permissions is narrowed when read, and `note` is told so. A file that is not such JSON is a
// problem (Problem() names the file): nothing is read from it and nothing written over it.
// Each call reads the file anew, under a lock on "<file>.lock" (shared to read, exclusive to
// change), so the window and qinghe-cli see each other's changes and never lose one.
class FileSecretStore final : public SecretStore {
 public:
  using Note = std::function<void(const std::string& line)>;
  explicit FileSecretStore(std::filesystem::path path, Note note = {})
      : path_(std::move(path)), note_(std::move(note)) {}

  std::optional<std::string> Read(std::string_view channel, std::string_view field) override;
  bool Write(std::string_view channel, std::string_view field, std::string_view value) override;
  bool RemoveChannel(std::string_view channel) override;
  std::string Problem() override;

  const std::filesystem::path& Path() const { return path_; }

 private:
  using Entries = std::map<std::string, std::map<std::string, std::string>>;
  // The file's entries (none when it does not exist); nothing when it cannot be read.
  std::optional<Entries> Load();
  bool Save(const Entries& entries) const;
  // Load, change, save under the exclusive lock.
  bool Change(const std::function<bool(Entries&)>& change);

  std::filesystem::path path_;
  Note note_;
  std::string problem_;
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
