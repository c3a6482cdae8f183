/*
 * Keeps at most one outstanding challenge, with all state behind one mutex. Raise makes x5secdata
 * from the seed and a raise counter. PassValueOf turns that data into the x5sec value, and TryPass
 * clears the challenge when a matching cookie arrives.
 */
#include "challenge_book.h"

#include <utility>

#include "text_util.h"

namespace qinghe::sim {

Challenge ChallengeBook::Raise(ChallengeStyle style, uint64_t seed) {
  std::lock_guard lock(mutex_);
  // While a challenge is outstanding, Raise returns it unchanged, even when asked for another
  // style.
  if (outstanding_) return *outstanding_;
  const uint64_t n = ++raised_;
  Challenge challenge{style, Md5Hex("x5:" + std::to_string(seed) + ":" + std::to_string(n))};
  // last_data_ outlives TryPass and Clear, so PassValue still has an answer after the challenge
  // ends.
  last_data_ = challenge.data;
  outstanding_ = challenge;
  return challenge;
}

std::optional<Challenge> ChallengeBook::Outstanding() const {
  std::lock_guard lock(mutex_);
  return outstanding_;
}

std::string ChallengeBook::PassValue() const {
  std::lock_guard lock(mutex_);
  return PassValueOf(last_data_);
}

void ChallengeBook::NotePassAgent(std::string user_agent) const {
  std::lock_guard lock(mutex_);
  pass_agent_ = std::move(user_agent);
}

bool ChallengeBook::TryPass(std::string_view x5sec, std::string_view user_agent, bool bind_agent) {
  if (x5sec.empty()) return false;  // most calls: no lock taken
  std::lock_guard lock(mutex_);
  if (!outstanding_ || x5sec != PassValueOf(outstanding_->data)) return false;
  if (bind_agent && user_agent != pass_agent_) return false;
  outstanding_.reset();
  return true;
}

void ChallengeBook::Clear() {
  std::lock_guard lock(mutex_);
  outstanding_.reset();
}

std::string ChallengeBook::PassValueOf(std::string_view data) {
  return "7b22" + Md5Hex("x5sec:" + std::string(data));
}

}  // namespace qinghe::sim
