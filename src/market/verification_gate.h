#pragma once

#include <stop_token>
#include <string_view>

namespace qinghe {

// Where a run that met a security check waits for the user to pass it. The window opens the
// check's address in its embedded browser; when the page has been passed, the browser's cookies
// are in the session and the refused call can be sent again. Several workers that meet a check
// at once share one check: the second waits for the outcome of the first.
class VerificationGate {
 public:
  virtual ~VerificationGate() = default;

  // Blocks the calling worker until the check at `address` was passed (true) or given up: its
  // window closed without passing, or `stop` requested (false). `unattended`: the run was
  // started by the timer, so nobody is watching; the gate announces the check where the user
  // will see it later instead of opening a window at once.
  virtual bool AwaitPassed(std::string_view address, bool unattended,
                           const std::stop_token& stop) = 0;
};

}  // namespace qinghe
