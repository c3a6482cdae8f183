#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace qinghe::sim {

// How a verification challenge is put to a signed call.
enum class ChallengeStyle {
  kValidate,  // jsonp FAIL_SYS_USER_VALIDATE with data.url naming /punish
  kRgv587,    // plain JSON {"rgv587_flag":"sm","url":".../_____tmd_____/punish..."}
  kRedirect,  // 302 to /_____tmd_____/punish, setting tfstk on that hop
};

struct Challenge {
  ChallengeStyle style = ChallengeStyle::kValidate;
  std::string data;  // the opaque x5secdata of the punish address
};

// The outstanding verification challenge, if any. Once a challenge has been put, every signed
// call is answered with it until one carries the x5sec cookie that /punish/pass hands out.
// Shared by every server thread.
class ChallengeBook {
 public:
  // Makes a challenge of this style outstanding, unless one already is; returns the
  // outstanding one.
  Challenge Raise(ChallengeStyle style, uint64_t seed);
  std::optional<Challenge> Outstanding() const;
  // The x5sec cookie value that passes the outstanding (or else the last) challenge.
  std::string PassValue() const;
  // Clears the outstanding challenge when x5sec is its pass value (and, when `bind_agent`, the
  // call's User-Agent is the one that passed the check); true when it did.
  bool TryPass(std::string_view x5sec, std::string_view user_agent = {}, bool bind_agent = false);
  // The User-Agent of the browser that fetched the pass page last.
  void NotePassAgent(std::string user_agent) const;
  void Clear();

 private:
  static std::string PassValueOf(std::string_view data);

  mutable std::mutex mutex_;
  uint64_t raised_ = 0;
  std::optional<Challenge> outstanding_;
  std::string last_data_;
  // Written by the pass page, which sees the book through the const context.
  mutable std::string pass_agent_;
};

}  // namespace qinghe::sim
