#include "notify/back_off.h"

#include <condition_variable>
#include <mutex>

namespace qinghe {

bool WaitOrStop(std::chrono::milliseconds wait, const std::stop_token& stop) {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  return !wake.wait_for(lock, stop, wait, [] { return false; }) && !stop.stop_requested();
}

std::chrono::milliseconds BackOffBefore(int attempt, std::chrono::milliseconds first) {
  std::chrono::milliseconds wait = first;
  for (int i = 2; i < attempt; ++i) wait *= 2;
  return wait;
}

}  // namespace qinghe
