#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qinghe::sim {

// The gateway's tokens: the current one (the last issued), when each recent token was issued,
// and how many signed calls the current one has passed since. Shared by every server thread.
// Tokens are digests of the seed and a counter, so one request sequence always gets the same
// tokens.
class TokenBook {
 public:
  // A new token (32 hex digits), from now on the current one, issued at now_ms.
  std::string Issue(uint64_t seed, int64_t now_ms);

  // Whether a signed call's token is refused as expired: with `rotation` any token but the
  // current one; with ttl_ms > 0 any token issued more than ttl_ms ago or not issued here.
  bool Stale(std::string_view token, bool rotation, int64_t ttl_ms, int64_t now_ms) const;

  // Counts a signed call the current token passed. After every `every` such calls a new
  // current token is made without being sent, so the next call with the old one is refused.
  void CountAccepted(uint64_t seed, int64_t every, int64_t now_ms);

 private:
  std::string IssueLocked(uint64_t seed, int64_t now_ms);

  static constexpr size_t kRemembered = 4096;  // issue times kept for the ttl check

  mutable std::mutex mutex_;
  uint64_t issued_ = 0;
  std::string current_;
  int64_t accepted_ = 0;  // calls the current token passed while rotation was on
  std::unordered_map<std::string, int64_t> issued_at_;
  std::deque<std::string> issue_order_;
};

}  // namespace qinghe::sim
