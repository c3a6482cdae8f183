#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace qinghe::sim {

// What a client sent, kept so tests can assert it.
struct LoggedRequest {
  uint64_t seq = 0;  // 1, 2, 3, ... in arrival order; never reused, also not after Clear
  std::string method;
  std::string path;   // decoded path
  std::string query;  // the raw query text as sent, without "?"
  std::string kind;   // RequestKindName of the path
  // Header names and values. The HTTP library keeps headers sorted by name (case ignored),
  // so their order on the wire is not preserved.
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::pair<std::string, std::string>> cookies;  // the Cookie header, in order
  size_t body_size = 0;  // bodies are not kept: a login form carries a password
};

// A bounded log (the oldest entries drop out beyond `capacity`), shared by all server threads.
class RequestLog {
 public:
  explicit RequestLog(size_t capacity) : capacity_(capacity) {}

  void SetCapacity(size_t capacity);
  void Add(LoggedRequest entry);
  void Clear();
  // The entries with seq > since, oldest first, as a JSON array text.
  std::string ToJson(uint64_t since) const;

 private:
  size_t capacity_;
  mutable std::mutex mutex_;
  uint64_t next_seq_ = 1;
  std::deque<LoggedRequest> entries_;
};

}  // namespace qinghe::sim
