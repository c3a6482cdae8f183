#include <gtest/gtest.h>

#include <algorithm>

#include "base/clock.h"
#include "base/date_time.h"
#include "store/store.h"
#include "support/wait_until.h"
#include "workflows/support/workflow_fixture.h"

namespace qinghe::testing {
namespace {

class UpdateWorkerTest : public WorkflowTest {
 protected:
  void SetUp() override {
    StartSim({"--shops", "5", "--items", "40"});
    ASSERT_TRUE(Login());
    MakeWorkflows();
  }
  void RefreshList() {
    flows_->StartShopListRefresh();
    WaitIdle(WorkerKind::kShopListRefresh);
  }
  void RunUpdate() {
    flows_->OnUpdateButton();
    WaitIdle(WorkerKind::kUpdate);
    // The button said 停止获取 while the run lasted. A short run may have ended before the test
    // could look at the button, so the screen's record of captions is read once it has ended.
    const auto events = screen_.Events();
    EXPECT_NE(std::find(events.begin(), events.end(), "caption:停止获取"), events.end());
  }
  // The list calls of the simulator's request log that name this shop id.
  int ListCallsFor(const std::string& id) { return sim_->CountRequests("list", id); }
};

TEST_F(UpdateWorkerTest, FetchesMarkedShopsWritesCountsAndSkipsTheOthersSilently) {
  const auto shops = StoreRegularShops(3);
  ASSERT_TRUE(db_.SetShopAutoUpdate("否", shops[1]["id"].get<std::string>()));
  RefreshList();
  RunUpdate();

  const auto rows = screen_.ShopRows();
  for (int i : {0, 2}) {
    const auto& shop = shops[static_cast<std::size_t>(i)];
    const auto& cells = rows[static_cast<std::size_t>(i)].cells;
    EXPECT_TRUE(screen_.HasLog("开始获取店铺：" + shop["name"].get<std::string>() + "数据"));
    EXPECT_EQ(cells[6], std::to_string(shop["counts"]["all"].get<int>()));
    EXPECT_EQ(cells[7], std::to_string(shop["counts"]["today"].get<int>()));
    EXPECT_EQ(cells[8], std::to_string(shop["counts"]["yesterday"].get<int>()));
    EXPECT_EQ(cells[9], std::to_string(shop["counts"]["lastSixDays"].get<int>()));
    EXPECT_EQ(cells[12].size(), 19u);
    EXPECT_FALSE(
        ScalarText("select sxtime from dpjk_dp where id=?", {shop["id"].get<std::string>()})
            .empty());
  }
  // The switched-off shop: no log line, no request, no stamp.
  const std::string off_name = shops[1]["name"];
  for (const auto& line : screen_.LogLines()) EXPECT_EQ(line.find(off_name), std::string::npos);
  EXPECT_EQ(ListCallsFor(shops[1]["id"]), 0);
  EXPECT_EQ(rows[1].cells[12], "");
  EXPECT_EQ(screen_.UpdateButton().caption, "更新数据");
  EXPECT_EQ(screen_.UpdateButton().colour, kColourOrange);
  EXPECT_EQ(screen_.ShopProgress().position, 3);
  EXPECT_TRUE(screen_.Messages().empty());
}

TEST_F(UpdateWorkerTest, AutoUpdateChangedDuringTheRunCountsForShopsNotYetReached) {
  // The list shows A (on), B (off), C (on). While the run is on A, B is switched on and C off
  // from the menu: the run walks B and leaves C.
  const auto shops = StoreRegularShops(3);
  const std::string a = shops[0]["id"];
  const std::string b = shops[1]["id"];
  const std::string c = shops[2]["id"];
  ASSERT_TRUE(db_.SetShopAutoUpdate("否", b));
  RefreshList();
  // A's first call answers late, so the run is still on A when the flags change.
  ASSERT_TRUE(Control().AddFault("latency", 1500, "", 1));

  flows_->OnUpdateButton();
  ASSERT_TRUE(WaitUntil(
      [&] {
        return screen_.HasLog("开始获取店铺：" + shops[0]["name"].get<std::string>() + "数据");
      },
      std::chrono::seconds(30)));
  ASSERT_TRUE(db_.SetShopAutoUpdate("是", b));
  ASSERT_TRUE(db_.SetShopAutoUpdate("否", c));
  WaitIdle(WorkerKind::kUpdate);

  EXPECT_GT(ListCallsFor(a), 0);
  EXPECT_GT(ListCallsFor(b), 0);
  EXPECT_FALSE(ScalarText("select sxtime from dpjk_dp where id=?", {b}).empty());
  EXPECT_EQ(ListCallsFor(c), 0);
  EXPECT_FALSE(screen_.HasLog("开始获取店铺：" + shops[2]["name"].get<std::string>() + "数据"));
  EXPECT_TRUE(ScalarText("select sxtime from dpjk_dp where id=?", {c}).empty());
}

TEST_F(UpdateWorkerTest, ShopRefreshedWithinADayIsNotFetched) {
  const auto shops = StoreRegularShops(1);
  const std::string id = shops[0]["id"];
  const std::string recent = FullTimestamp(DateTime::Now().AddDays(-0.99));
  ASSERT_EQ(db_.MarkShopRefreshed(id, recent), MarkShopResult::kMarked);
  RefreshList();
  ASSERT_TRUE(Control().ClearLog());
  RunUpdate();
  EXPECT_EQ(screen_.LogLines(),
            (std::vector<std::string>{
                "刷新监控店铺数据完毕",
                "开始获取店铺：" + shops[0]["name"].get<std::string>() + "数据", id + "无需更新"}));
  EXPECT_EQ(ListCallsFor(id), 0);
  EXPECT_EQ(ScalarText("select sxtime from dpjk_dp where id=?", {id}), recent);
}

TEST_F(UpdateWorkerTest, WhetherAShopIsDueIsTheProgramClocksAnswer) {
  const auto shops = StoreRegularShops(1);
  const std::string id = shops[0]["id"];
  ASSERT_EQ(db_.MarkShopRefreshed(id, "2024-01-10 12:00:00"), MarkShopResult::kMarked);
  FixedClock clock(*DateTime::Parse("2024-01-11 11:59:59"));
  clock_ = &clock;
  MakeWorkflows();
  RefreshList();
  RunUpdate();
  EXPECT_TRUE(screen_.HasLog(id + "无需更新")) << "a second short of a day";
  EXPECT_EQ(ListCallsFor(id), 0);

  clock.AdvanceSeconds(1);
  RunUpdate();
  EXPECT_GT(ListCallsFor(id), 0) << "a whole day later";
  // The walk stamps the shop with the program's time, not the machine's.
  EXPECT_EQ(ScalarText("select sxtime from dpjk_dp where id=?", {id}), "2024-01-11 12:00:00");
}

TEST_F(UpdateWorkerTest, FirstFailureEndsTheRunAndLaterShopsAreNotVisited) {
  const auto shops = StoreRegularShops(5);
  // Shops one and two were refreshed an hour ago; shop three meets a refusing gateway.
  const std::string hour_ago = FullTimestamp(DateTime::Now().AddDays(-1.0 / 24));
  for (int i : {0, 1}) {
    ASSERT_EQ(db_.MarkShopRefreshed(shops[static_cast<std::size_t>(i)]["id"].get<std::string>(),
                                    hour_ago),
              MarkShopResult::kMarked);
  }
  RefreshList();
  ASSERT_TRUE(Control().AddFault("token-expired"));
  RunUpdate();

  const auto messages = screen_.Messages();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back().text, "获取数据异常终止");
  EXPECT_EQ(messages.back().kind, MessageKind::kOkExclamation);
  EXPECT_TRUE(screen_.HasLog("开始获取店铺：" + shops[2]["name"].get<std::string>() + "数据"));
  for (int i : {3, 4}) {
    const auto& shop = shops[static_cast<std::size_t>(i)];
    EXPECT_FALSE(screen_.HasLog("开始获取店铺：" + shop["name"].get<std::string>() + "数据"));
    EXPECT_EQ(ListCallsFor(shop["id"]), 0);
  }
  EXPECT_EQ(ScalarInt("select count(*) from dpjk_dp where sxtime is not null"), 2);
  EXPECT_EQ(screen_.UpdateButton().caption, "更新数据");
  EXPECT_EQ(screen_.ShopProgress().position, screen_.ShopProgress().maximum);
}

}  // namespace
}  // namespace qinghe::testing
