#pragma once

// Waiting on a condition with a bounded deadline, for tests without a Qt event loop (Qt tests
// use QTest::qWaitFor, which also runs the loop's events while it waits).

#include <chrono>
#include <thread>

namespace qinghe::testing {

// Checks `done` every `step` until it holds or `limit` has passed; returns its last value.
template <typename Condition>
bool WaitUntil(Condition&& done, std::chrono::milliseconds limit,
               std::chrono::milliseconds step = std::chrono::milliseconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return done();
    std::this_thread::sleep_for(step);
  }
  return true;
}

}  // namespace qinghe::testing
