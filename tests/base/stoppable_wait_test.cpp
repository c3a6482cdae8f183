#include "base/stoppable_wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stop_token>
#include <thread>

namespace qinghe {
namespace {

using std::chrono::milliseconds;

TEST(StoppableWait, AStopEndsTheWaitAndSaysSo) {
  std::stop_source stop;
  // A stop requested before the wait: no wait at all, and no keep-alive call.
  stop.request_stop();
  int calls = 0;
  EXPECT_FALSE(StoppableWait(milliseconds(60000), stop.get_token(), [&calls] { ++calls; }));
  EXPECT_EQ(calls, 0);

  // A stop from another thread during a long wait ends it (else this test would hang).
  std::stop_source later;
  std::jthread stopper([&later] {
    std::this_thread::sleep_for(milliseconds(50));
    later.request_stop();
  });
  EXPECT_FALSE(StoppableWait(milliseconds(60000), later.get_token()));
}

TEST(StoppableWait, AFullWaitKeepsAliveBeforeAndAfterEachSlice) {
  std::stop_source stop;
  EXPECT_TRUE(StoppableWait(milliseconds(0), stop.get_token()));
  std::atomic<int> calls = 0;
  // 1.2 s: one call before, one after the first second's slice, one after the rest.
  EXPECT_TRUE(StoppableWait(milliseconds(1200), stop.get_token(), [&calls] { ++calls; }));
  EXPECT_EQ(calls.load(), 3);
}

}  // namespace
}  // namespace qinghe
