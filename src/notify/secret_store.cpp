#include "notify/secret_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace qinghe {
namespace {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

FileSecretStore::Entries FileSecretStore::Load() const {
  Entries entries;
  std::ifstream in(path_, std::ios::binary);
  if (!in) return entries;
  std::ostringstream text;
  text << in.rdbuf();
  const nlohmann::json document = nlohmann::json::parse(text.str(), nullptr, false);
  if (!document.is_object()) return entries;
  for (const auto& [channel, fields] : document.items()) {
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
    if (!fields.empty()) document[channel] = fields;
  }
  const std::string text = document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path temporary = path_.string() + ".tmp" + std::to_string(::getpid()) +
                                          "-" + std::to_string(counter.fetch_add(1));
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // The mode of open() is narrowed by the umask only; fchmod makes it exactly 0600.
  const bool written = ::fchmod(fd, 0600) == 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(temporary.c_str(), path_.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

std::optional<std::string> FileSecretStore::Read(std::string_view channel, std::string_view field) {
  const Entries entries = Load();
  const auto c = entries.find(std::string(channel));
  if (c == entries.end()) return std::nullopt;
  const auto f = c->second.find(std::string(field));
  if (f == c->second.end()) return std::nullopt;
  return f->second;
}

bool FileSecretStore::Write(std::string_view channel, std::string_view field,
                            std::string_view value) {
  Entries entries = Load();
  if (value.empty()) {
    const auto c = entries.find(std::string(channel));
    if (c == entries.end() || c->second.erase(std::string(field)) == 0) return true;
  } else {
    entries[std::string(channel)][std::string(field)] = std::string(value);
  }
  return Save(entries);
}

bool FileSecretStore::RemoveChannel(std::string_view channel) {
  Entries entries = Load();
  if (entries.erase(std::string(channel)) == 0) return true;
  return Save(entries);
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
  if (c != entries_.end()) entries_.erase(c);
  return true;
}

}  // namespace qinghe
