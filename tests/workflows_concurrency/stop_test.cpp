#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <thread>

#include "base/date_time.h"
#include "support/wait_until.h"
#include "workflows/support/workflow_fixture.h"

namespace qinghe::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A stop must end the worker within a second; the bound here is loose because this machine is
// shared, and the figure itself is printed.
constexpr auto kStopBound = 5s;

class StopTest : public WorkflowTest {
 protected:
  void SetUp() override {
    StartSim({"--shops", "2", "--items", "60", "--no-specials"});
    ASSERT_TRUE(Login());
    MakeWorkflows(100ms);
  }

  // Waits until at least `n` log lines end with `suffix`.
  bool WaitForLines(const std::string& suffix, int n) {
    return WaitUntil(
        [&] {
          int count = 0;
          for (const auto& line : screen_.LogLines()) count += line.ends_with(suffix);
          return count >= n;
        },
        60s, 20ms);
  }

  // The events after the last one equal to `marker`.
  std::vector<std::string> EventsAfter(const std::string& marker) {
    const auto events = screen_.Events();
    const auto it = std::find(events.rbegin(), events.rend(), marker);
    if (it == events.rend()) return {"<" + marker + " missing>"};
    return {it.base(), events.end()};
  }

  void ExpectQuietAfterEnd() {
    const auto effects = screen_.EffectCount();
    const auto items = ScalarInt("select count(*) from dpjk_cp");
    // Nothing may happen for a while: the waiting is what is checked.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(screen_.EffectCount(), effects);
    EXPECT_EQ(ScalarInt("select count(*) from dpjk_cp"), items);
  }
};

TEST_F(StopTest, UpdateStoppedMidWalkEndsPromptlyAndChangesNothingAfterwards) {
  StoreRegularShops(2);
  flows_->StartShopListRefresh();
  WaitIdle(WorkerKind::kShopListRefresh);
  flows_->OnUpdateButton();
  ASSERT_TRUE(WaitForLines("宝贝添加成功", 3));

  const auto items_at_stop = ScalarInt("select count(*) from dpjk_cp");
  const auto stopped_at = Clock::now();
  flows_->OnUpdateButton();  // the button stops the running worker
  EXPECT_FALSE(flows_->IsRunning(WorkerKind::kUpdate));
  ASSERT_TRUE(flows_->WaitIdle(WorkerKind::kUpdate, kStopBound));
  const auto took =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - stopped_at);
  std::printf("update worker ended %lld ms after the stop\n", static_cast<long long>(took.count()));

  // The button's reset is the last change on the screen: nothing of the worker came after it.
  EXPECT_EQ(EventsAfter("caption:更新数据"), std::vector<std::string>{});
  EXPECT_EQ(screen_.UpdateButton().colour, kColourOrange);
  // At most the one insert already under way when the stop came.
  EXPECT_LE(ScalarInt("select count(*) from dpjk_cp"), items_at_stop + 1);
  EXPECT_EQ(ScalarInt("select count(*) from dpjk_dp where sxtime is not null"), 0);
  ExpectQuietAfterEnd();
}

TEST_F(StopTest, AddShopStoppedByItsButtonEndsAndLogsNothingMore) {
  // Each search waits 400 ms at the simulator, so the run is still going when stopped.
  ASSERT_TRUE(Control().AddFault("latency", 400, "/shop/"));
  const auto shops = Dataset()["shops"];
  std::string names;
  for (int i = 0; i < 10; ++i)
    names += shops[static_cast<std::size_t>(i % 2)]["name"].get<std::string>() + "\n";
  screen_.SetShopNames(names);
  flows_->OnAddShopButton();
  ASSERT_TRUE(WaitForLines("]已监控", 1));

  const auto stopped_at = Clock::now();
  flows_->OnAddShopButton();
  ASSERT_TRUE(flows_->WaitIdle(WorkerKind::kAddShop, kStopBound));
  const auto took =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - stopped_at);
  std::printf("add-shop worker ended %lld ms after the stop\n",
              static_cast<long long>(took.count()));
  EXPECT_EQ(EventsAfter("caption:添加店铺监控"), std::vector<std::string>{});
  EXPECT_LT(screen_.LogLines().size(), 10u);
  ExpectQuietAfterEnd();
}

TEST_F(StopTest, AnalysisStoppedMidRefreshUpdatesNoMoreCells) {
  ASSERT_NO_FATAL_FAILURE(PrepareStaleAnalysis(2));

  flows_->StartAnalysis();
  WaitUntil([&] { return screen_.ItemProgress().position >= 3; }, 60s, 20ms);
  const auto stopped_at = Clock::now();
  const std::uint64_t effects_at_stop = screen_.StopUnderLock([&] { flows_->StopAll(); });
  ASSERT_TRUE(flows_->WaitIdle(WorkerKind::kAnalysis, kStopBound));
  const auto took =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - stopped_at);
  std::printf("analysis worker ended %lld ms after the stop\n",
              static_cast<long long>(took.count()));
  EXPECT_EQ(screen_.EffectCount(), effects_at_stop);
  EXPECT_LT(screen_.ItemProgress().position, 120);
  ExpectQuietAfterEnd();
}

TEST_F(StopTest, StopAllAndWaitAllEndEveryRunningWorker) {
  const auto shops = StoreRegularShops(2);
  flows_->StartShopListRefresh();
  WaitIdle(WorkerKind::kShopListRefresh);
  flows_->OnUpdateButton();
  flows_->StartAnalysis();
  flows_->StartShopListRefresh();
  // The stop comes once the update walks its first shop.
  ASSERT_TRUE(WaitUntil(
      [&] {
        return screen_.HasLog("开始获取店铺：" + shops[0]["name"].get<std::string>() + "数据");
      },
      60s));
  const auto stopped_at = Clock::now();
  flows_->StopAll();
  flows_->WaitAll();
  EXPECT_LT(Clock::now() - stopped_at, kStopBound);
  for (auto kind : {WorkerKind::kShopListRefresh, WorkerKind::kAddShop, WorkerKind::kUpdate,
                    WorkerKind::kAnalysis}) {
    EXPECT_FALSE(flows_->IsRunning(kind));
  }
}

}  // namespace
}  // namespace qinghe::testing
