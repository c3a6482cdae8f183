/*
 * Keeps the request log as a mutex-guarded deque. Sequence numbers are handed out on insertion,
 * and entries are trimmed from the front whenever the capacity is exceeded. The log is serialized
 * on demand with nlohmann::json.
 */
#include "request_log.h"

#include <nlohmann/json.hpp>

namespace qinghe::sim {
namespace {

nlohmann::json Pairs(const std::vector<std::pair<std::string, std::string>>& pairs) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& [name, value] : pairs) out.push_back({name, value});
  return out;
}

}  // namespace

void RequestLog::SetCapacity(size_t capacity) {
  std::lock_guard lock(mutex_);
  capacity_ = capacity;
  while (entries_.size() > capacity_) entries_.pop_front();
}

void RequestLog::Add(LoggedRequest entry) {
  std::lock_guard lock(mutex_);
  entry.seq = next_seq_++;
  entries_.push_back(std::move(entry));
  while (entries_.size() > capacity_) entries_.pop_front();
}

void RequestLog::Clear() {
  std::lock_guard lock(mutex_);
  // next_seq_ is left alone, so later entries keep counting up.
  entries_.clear();
}

std::string RequestLog::ToJson(uint64_t since) const {
  nlohmann::json out = nlohmann::json::array();
  std::lock_guard lock(mutex_);
  for (const LoggedRequest& e : entries_) {
    // since 0 returns every entry still held.
    if (e.seq <= since) continue;
    out.push_back({{"seq", e.seq},
                   {"method", e.method},
                   {"path", e.path},
                   {"query", e.query},
                   {"kind", e.kind},
                   {"headers", Pairs(e.headers)},
                   {"cookies", Pairs(e.cookies)},
                   {"body_size", e.body_size}});
  }
  // Headers and cookies come from outside: replace invalid UTF-8 rather than fail.
  return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace qinghe::sim
