/*
 * Keeps the notification channels' secrets as channel → field → value, either in a JSON file or in
 * memory. Every FileSecretStore call first takes a FileLock on the sibling lock file, and Load
 * then reads and checks the whole file anew. Changes go through Change, which loads, applies a
 * callback and saves while holding the exclusive lock, so concurrent writers run one after
 * another. Load records in problem_ why the file is unusable, and a failed Load stops both Read
 * and Change. MemorySecretStore keeps the same two-level map without any file.
 */
#include "notify/secret_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/private_file.h"

namespace qinghe {
namespace {

// Holds an advisory lock on the lock file beside the secrets while it lives.
class FileLock {
 public:
  // The lock lives on a separate file, so it stays valid while Save puts a new secrets file in
  // place.
  FileLock(const std::filesystem::path& secrets, bool exclusive) {
    const std::string lock_path = secrets.string() + ".lock";
    fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // If the file cannot be opened or locked, fd_ stays -1, the destructor closes nothing, and the
    // caller goes on without holding the lock.
    if (fd_ >= 0 && ::flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace

std::optional<FileSecretStore::Entries> FileSecretStore::Load() {
  // Cleared first, so problem_ describes only this load.
  problem_.clear();
  Entries entries;
  const std::string shown = path_.string();
  struct stat info {};
  if (::stat(path_.c_str(), &info) != 0) {
    // A missing file counts as an empty store, not as a problem.
    if (errno == ENOENT) return entries;
    problem_ = "无法读取密钥文件 " + shown + "：" + std::generic_category().message(errno);
    return std::nullopt;
  }
  // 077 masks the group and other bits, e.g. mode 0644 leaves 044, which is nonzero, so the file
  // is narrowed.
  if ((info.st_mode & 077) != 0) {
    // Readable by others: narrowed at once, before anything is read from it.
    if (::chmod(path_.c_str(), 0600) == 0) {
      if (note_) note_("密钥文件 " + shown + " 的权限过宽，已改为仅本人可读写（0600）");
    } else {
      problem_ =
          "密钥文件 " + shown + " 的权限过宽且无法收紧：" + std::generic_category().message(errno);
      return std::nullopt;
    }
  }
  std::ifstream in(path_, std::ios::binary);
  if (!in) {
    problem_ = "无法读取密钥文件 " + shown;
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  // Parsing does not throw; malformed text gives a discarded value, which fails the object test.
  const nlohmann::json document = nlohmann::json::parse(text.str(), nullptr, false);
  if (!document.is_object()) {
    problem_ = "密钥文件 " + shown + " 已损坏（不是 JSON 对象），请修复或删除后重新填写通知设置";
    return std::nullopt;
  }
  for (const auto& [channel, fields] : document.items()) {
    // Channels that are not objects and field values that are not strings are skipped rather than
    // reported, so the next Save drops them.
    if (!fields.is_object()) continue;
    for (const auto& [field, value] : fields.items()) {
      if (value.is_string()) entries[channel][field] = value.get<std::string>();
    }
  }
  return entries;
}

bool FileSecretStore::Save(const Entries& entries) const {
  nlohmann::json document = nlohmann::json::object();
  for (const auto& [channel, fields] : entries) {
    // Channels with no fields are omitted, so erasing a channel's last field also removes the
    // channel from the file.
    if (!fields.empty()) document[channel] = fields;
  }
  const std::string text = document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  return WritePrivateFile(path_, text);
}

bool FileSecretStore::Change(const std::function<bool(Entries&)>& change) {
  const FileLock lock(path_, true);
  std::optional<Entries> entries = Load();
  if (!entries) return false;
  // The callback returns false when there is nothing to change; the write is skipped and the call
  // still succeeds.
  if (!change(*entries)) return true;  // nothing to change
  return Save(*entries);
}

std::string FileSecretStore::Problem() {
  const FileLock lock(path_, false);
  // Called only for its side effect of refreshing problem_.
  Load();
  return problem_;
}

std::optional<std::string> FileSecretStore::Read(std::string_view channel, std::string_view field) {
  const FileLock lock(path_, false);
  const std::optional<Entries> entries = Load();
  if (!entries) return std::nullopt;
  const auto c = entries->find(std::string(channel));
  if (c == entries->end()) return std::nullopt;
  const auto f = c->second.find(std::string(field));
  if (f == c->second.end()) return std::nullopt;
  return f->second;
}

bool FileSecretStore::Write(std::string_view channel, std::string_view field,
                            std::string_view value) {
  return Change([&](Entries& entries) {
    if (value.empty()) {
      const auto c = entries.find(std::string(channel));
      // Erasing a field that is absent returns false, so no save happens.
      return c != entries.end() && c->second.erase(std::string(field)) > 0;
    }
    entries[std::string(channel)][std::string(field)] = std::string(value);
    return true;
  });
}

bool FileSecretStore::RemoveChannel(std::string_view channel) {
  return Change([&](Entries& entries) { return entries.erase(std::string(channel)) > 0; });
}

std::optional<std::string> MemorySecretStore::Read(std::string_view channel,
                                                   std::string_view field) {
  const auto c = entries_.find(channel);
  if (c == entries_.end()) return std::nullopt;
  const auto f = c->second.find(std::string(field));
  if (f == c->second.end()) return std::nullopt;
  return f->second;
}

bool MemorySecretStore::Write(std::string_view channel, std::string_view field,
                              std::string_view value) {
  // operator[] creates the channel even when the value is empty, so an empty field map can remain.
  auto& fields = entries_[std::string(channel)];
  if (value.empty()) {
    fields.erase(std::string(field));
  } else {
    fields[std::string(field)] = std::string(value);
  }
  return true;
}

bool MemorySecretStore::RemoveChannel(std::string_view channel) {
  const auto c = entries_.find(channel);
  // Removing a channel that is absent still reports success.
  if (c != entries_.end()) entries_.erase(c);
  return true;
}

}  // namespace qinghe
