#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace qinghe {

// Turns SIGINT and SIGTERM into a call on a thread of its own, so the handler may take locks
// and request stops (nothing of that is allowed in a signal handler). The constructor blocks
// the signals in the calling thread; create it before any other thread, so that every thread
// inherits the blocked mask and only the watching thread receives them.
class SignalWatch {
 public:
  explicit SignalWatch(std::function<void(int)> on_signal);
  // Ends the watching thread.
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

 private:
  std::function<void(int)> on_signal_;
  std::atomic<bool> ending_{false};
  std::thread thread_;
};

}  // namespace qinghe
