/*
 * Keeps the gateway's tokens behind one mutex. Issue and CountAccepted both route through
 * IssueLocked, so rotation after a count happens under the same lock. Issue times live in a map,
 * with a FIFO deque that caps them at kRemembered entries.
 */
#include "token_book.h"

#include "text_util.h"

namespace qinghe::sim {

std::string TokenBook::Issue(uint64_t seed, int64_t now_ms) {
  std::lock_guard lock(mutex_);
  return IssueLocked(seed, now_ms);
}

std::string TokenBook::IssueLocked(uint64_t seed, int64_t now_ms) {
  // Pre-increment makes the first token use counter 1.
  const uint64_t n = ++issued_;
  std::string token = Md5Hex("tk:" + std::to_string(seed) + ":" + std::to_string(n));
  current_ = token;
  accepted_ = 0;
  issued_at_[token] = now_ms;
  issue_order_.push_back(token);
  // Evicted tokens later fail a ttl check as not issued here.
  while (issue_order_.size() > kRemembered) {
    issued_at_.erase(issue_order_.front());
    issue_order_.pop_front();
  }
  return token;
}

bool TokenBook::Stale(std::string_view token, bool rotation, int64_t ttl_ms, int64_t now_ms) const {
  std::lock_guard lock(mutex_);
  if (rotation && token != current_) return true;
  if (ttl_ms > 0) {
    const auto it = issued_at_.find(std::string(token));
    // With ttl 1000 and issue at 5000, now 6000 still passes and 6001 is stale.
    if (it == issued_at_.end() || now_ms - it->second > ttl_ms) return true;
  }
  return false;
}

void TokenBook::CountAccepted(uint64_t seed, int64_t every, int64_t now_ms) {
  std::lock_guard lock(mutex_);
  // With every 3, the third accepted call rotates; every ≤ 0 rotates on each call.
  if (++accepted_ >= every) IssueLocked(seed, now_ms);
}

}  // namespace qinghe::sim
