/*
 * Checks how Workflows handles overlapping work. A second list refresh or analysis load supersedes
 * the running one, and exactly one complete list remains. Starting a list-wide worker while
 * another runs asks a Yes/No question, and the answer queued beforehand decides whether the
 * running worker is stopped. Results are read from the RecordingScreen once WaitIdle and WaitAll
 * have let every run end.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "base/date_time.h"
#include "support/wait_until.h"
#include "workflows/support/workflow_fixture.h"

namespace qinghe::testing {
namespace {

using namespace std::chrono_literals;

class OverlapTest : public WorkflowTest {};

TEST_F(OverlapTest, ANewListRefreshSupersedesTheRunningOne) {
  MakeWorkflows();
  // Ids 1000 to 1399 are all distinct, so the set check below catches rows that two runs both
  // appended.
  for (int i = 0; i < 400; ++i) StoreShop("店" + std::to_string(i), std::to_string(1000 + i));
  for (int round = 0; round < 5; ++round) {
    flows_->StartShopListRefresh();
    // The second start lands at a different moment of the first run each round.
    std::this_thread::sleep_for(std::chrono::milliseconds(round * 3));
    flows_->StartShopListRefresh();
    WaitIdle(WorkerKind::kShopListRefresh);
    flows_->WaitAll();  // the superseded run too

    const auto rows = screen_.ShopRows();
    // Row numbers 1 to 400 in column 0 and 400 distinct ids in column 4 show that a single run's
    // rows survive, not a mix of two runs.
    ASSERT_EQ(rows.size(), 400u) << "round " << round;
    std::set<std::string> ids;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].cells[0], std::to_string(i + 1));
      ids.insert(rows[i].cells[4]);
    }
    EXPECT_EQ(ids.size(), 400u);
    EXPECT_TRUE(screen_.RefreshButton().enabled);
  }
}

TEST_F(OverlapTest, ASecondAnalysisLoadStopsTheFirstAndListsOnce) {
  StartSim({"--shops", "2", "--items", "20", "--no-specials"});
  ASSERT_TRUE(Login());
  MakeWorkflows(50ms);
  // The wrapper ends this test too when an assertion inside PrepareStaleAnalysis fails, since that
  // assertion only returns from the helper.
  ASSERT_NO_FATAL_FAILURE(PrepareStaleAnalysis(2));

  flows_->StartAnalysis();
  // The second load comes while the first refreshes details.
  ASSERT_TRUE(WaitUntil([&] { return screen_.ItemProgress().position >= 1; }, 60s));
  flows_->StartAnalysis(AnalysisOptions::WithoutRefresh());
  WaitIdle(WorkerKind::kAnalysis);
  flows_->WaitAll();

  const auto rows = screen_.ItemRows();
  // 2 shops with 20 items each give 40 rows.
  ASSERT_EQ(rows.size(), 40u);
  std::set<std::string> ids;
  for (const auto& cells : rows) ids.insert(cells[1]);
  EXPECT_EQ(ids.size(), 40u);
  // The second load was the last to touch the list: it cleared it and appended its rows.
  const auto events = screen_.Events();
  std::vector<std::string> tail;
  // Walks back from the end to the last "clear-items" and keeps, in order, what followed it; with
  // no clear at all, tail is every event.
  for (auto it = events.rbegin(); it != events.rend() && *it != "clear-items"; ++it) {
    tail.insert(tail.begin(), *it);
  }
  // A lone "item-rows:40" after the last clear shows that no effect of the first load came after
  // it.
  EXPECT_EQ(tail, std::vector<std::string>{"item-rows:40"});
}

// The Yes/No questions between the two list-wide workers.
class QuestionTest : public WorkflowTest {
 protected:
  void SetUp() override {
    StartSim({"--shops", "2", "--items", "5", "--no-specials"});
    ASSERT_TRUE(Login());
    MakeWorkflows();
    shops_ = StoreRegularShops(2);
    flows_->StartShopListRefresh();
    WaitIdle(WorkerKind::kShopListRefresh);
  }
  // An update run held up by a slow gateway.
  void StartSlowUpdate() {
    // The 3000 ms delay on "/h5/" calls keeps the update running while the test asks its
    // questions.
    ASSERT_TRUE(Control().AddFault("latency", 3000, "/h5/"));
    flows_->OnUpdateButton();
    ASSERT_TRUE(flows_->IsRunning(WorkerKind::kUpdate));
  }
  std::vector<nlohmann::json> shops_;
};

TEST_F(QuestionTest, AddWhileUpdatingAsksAndNoChangesNothing) {
  StartSlowUpdate();
  screen_.SetShopNames("某店");
  // The answer is queued before the button because the question is asked and answered inside
  // OnAddShopButton, as the message count right after it shows.
  screen_.QueueAnswer(MessageAnswer::kNo);
  flows_->OnAddShopButton();
  ASSERT_EQ(screen_.Messages().size(), 1u);
  EXPECT_EQ(screen_.Messages()[0].text,
            "正在执行更新数据线程 如果添加店铺需要关闭 是否关闭更新数据");
  EXPECT_EQ(screen_.Messages()[0].kind, MessageKind::kYesNo);
  EXPECT_TRUE(flows_->IsRunning(WorkerKind::kUpdate));
  EXPECT_FALSE(flows_->IsRunning(WorkerKind::kAddShop));
  EXPECT_EQ(screen_.UpdateButton().caption, "停止获取");
  EXPECT_EQ(screen_.AddButton().caption, "添加店铺监控");

  screen_.QueueAnswer(MessageAnswer::kYes);
  flows_->OnAddShopButton();
  // Yes stops the update at once and the add run starts in its place.
  EXPECT_FALSE(flows_->IsRunning(WorkerKind::kUpdate));
  EXPECT_EQ(screen_.UpdateButton().caption, "更新数据");
  EXPECT_EQ(screen_.UpdateButton().colour, kColourOrange);
  EXPECT_EQ(screen_.AddButton().caption, "停止添加店铺");
  WaitIdle(WorkerKind::kAddShop);
  EXPECT_TRUE(screen_.HasLog("[某店]添加失败 或已在监控队列"));
}

TEST_F(QuestionTest, UpdateWhileAddingAsksAndNoChangesNothing) {
  // The 3000 ms delay on "/shop/" keeps the add run going while the update is asked for.
  ASSERT_TRUE(Control().AddFault("latency", 3000, "/shop/"));
  screen_.SetShopNames("某店");
  flows_->OnAddShopButton();
  screen_.QueueAnswer(MessageAnswer::kNo);
  flows_->OnUpdateButton();
  ASSERT_EQ(screen_.Messages().size(), 1u);
  EXPECT_EQ(screen_.Messages()[0].text, "正在执行添加店铺 刷新的话 需要关闭添加店铺监控 是否继续");
  EXPECT_TRUE(flows_->IsRunning(WorkerKind::kAddShop));
  EXPECT_FALSE(flows_->IsRunning(WorkerKind::kUpdate));
  EXPECT_EQ(screen_.AddButton().caption, "停止添加店铺");
  EXPECT_EQ(screen_.UpdateButton().caption, "更新数据");
}

TEST_F(QuestionTest, RefreshAndDeleteWhileUpdatingAskFirst) {
  StartSlowUpdate();
  screen_.QueueAnswer(MessageAnswer::kNo);
  // No leaves the update running and starts no refresh.
  flows_->OnRefreshListButton();
  EXPECT_TRUE(flows_->IsRunning(WorkerKind::kUpdate));
  EXPECT_FALSE(flows_->IsRunning(WorkerKind::kShopListRefresh));

  // Row 0 shows shops_[0], so a deletion should leave only shops_[1].
  screen_.SetChecked(0, true);
  screen_.QueueAnswer(MessageAnswer::kNo);
  flows_->DeleteCheckedShops();
  EXPECT_TRUE(flows_->IsRunning(WorkerKind::kUpdate));
  EXPECT_EQ(ScalarInt("select count(*) from dpjk_dp"), 2);
  EXPECT_EQ(screen_.ShopRows().size(), 2u);

  screen_.QueueAnswer(MessageAnswer::kYes);
  // Yes stops the update, deletes the checked shop and starts a list refresh, which is awaited
  // below.
  flows_->DeleteCheckedShops();
  EXPECT_FALSE(flows_->IsRunning(WorkerKind::kUpdate));
  EXPECT_EQ(screen_.UpdateButton().caption, "更新数据");
  WaitIdle(WorkerKind::kShopListRefresh);
  EXPECT_EQ(ScalarInt("select count(*) from dpjk_dp"), 1);
  ASSERT_EQ(screen_.ShopRows().size(), 1u);
  EXPECT_EQ(screen_.ShopRows()[0].cells[4], shops_[1]["id"]);

  const auto messages = screen_.Messages();
  // Three questions were asked: the refresh, the deletion answered No and the deletion answered
  // Yes.
  ASSERT_EQ(messages.size(), 3u);
  for (const auto& m : messages) {
    EXPECT_EQ(m.text, "正在执行更新数据线程 如果删除选中数据需要关闭更新 是否关闭据");
  }
}

}  // namespace
}  // namespace qinghe::testing
