#include "base/stoppable_wait.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace qinghe {

bool StoppableWait(std::chrono::milliseconds wait, const std::stop_token& stop,
                   const std::function<void()>& keep_alive) {
  if (stop.stop_requested()) return false;
  if (keep_alive) keep_alive();
  // With something to keep alive, the wait is taken in slices of a second with a call between.
  constexpr std::chrono::milliseconds kKeepAliveSlice{1000};
  const auto end = std::chrono::steady_clock::now() + wait;
  for (auto now = std::chrono::steady_clock::now(); now < end && !stop.stop_requested();
       now = std::chrono::steady_clock::now()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now) +
                      std::chrono::milliseconds(1);
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // Returns early, with the predicate true, once the stop is requested.
    wake.wait_for(lock, stop, keep_alive ? std::min(left, kKeepAliveSlice) : left,
                  [] { return false; });
    if (keep_alive && !stop.stop_requested()) keep_alive();
  }
  return !stop.stop_requested();
}

}  // namespace qinghe
