// An update run, an analysis load and list refreshes at the same time, all on the one shared
// store connection and session: no race, and every result the same as if they had run apart.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "base/date_time.h"
#include "cli_harness/store_check.h"
#include "workflows/support/workflow_fixture.h"

namespace qinghe::testing {
namespace {

using namespace std::chrono_literals;

class AllAtOnceTest : public WorkflowTest {
 protected:
  void SetUp() override {
    StartSim({"--shops", "3", "--items", "12", "--no-specials"});
    ASSERT_TRUE(Login());
    MakeWorkflows(2ms);
    shops_ = StoreRegularShops(3);
    for (const auto& shop : shops_) {
      for (const auto& item : shop["items"]) items_[item["itemId"]] = item;
    }
    // Every item stored once, so the counts are final before the workers meet.
    flows_->StartShopListRefresh();
    WaitIdle(WorkerKind::kShopListRefresh);
    flows_->OnUpdateButton();
    WaitIdle(WorkerKind::kUpdate);
    ASSERT_EQ(ScalarInt("select count(*) from dpjk_cp"), 36);
    const DateTime now = DateTime::Now();
    screen_.SetDates({FullTimestamp(now.AddDays(-400)), FullTimestamp(now)});
  }

  // The list rows show each shop once, with the data set's counts.
  void ExpectShopRowsRight() {
    const auto rows = screen_.ShopRows();
    ASSERT_EQ(rows.size(), shops_.size());
    std::set<std::string> ids;
    for (const auto& row : rows) {
      ids.insert(row.cells[4]);
      for (const auto& shop : shops_) {
        if (shop["id"] != row.cells[4]) continue;
        EXPECT_EQ(row.cells[6], std::to_string(shop["counts"]["all"].get<int>()));
        EXPECT_EQ(row.cells[7], std::to_string(shop["counts"]["today"].get<int>()));
        EXPECT_EQ(row.cells[8], std::to_string(shop["counts"]["yesterday"].get<int>()));
      }
    }
    EXPECT_EQ(ids.size(), shops_.size());
  }

  // The analysis rows list each item once, with the details the data set holds (whoever of the
  // two workers refreshed them, the marketplace gave the same values).
  void ExpectItemRowsRight() {
    const auto rows = screen_.ItemRows();
    ASSERT_EQ(rows.size(), items_.size());
    std::set<std::string> ids;
    for (const auto& cells : rows) {
      ids.insert(cells[1]);
      const auto it = items_.find(cells[1]);
      ASSERT_NE(it, items_.end()) << cells[1];
      EXPECT_EQ(cells[2], it->second["title"].get<std::string>());
      EXPECT_EQ(cells[5], it->second["priceText"].get<std::string>()) << cells[1];
      EXPECT_EQ(cells[6], it->second["vagueSellCount"].get<std::string>()) << cells[1];
      EXPECT_EQ(cells[7], it->second["totalCount"].get<std::string>()) << cells[1];
      EXPECT_EQ(cells[8], it->second["favcount"].get<std::string>()) << cells[1];
    }
    EXPECT_EQ(ids.size(), items_.size());
  }

  std::vector<nlohmann::json> shops_;
  std::map<std::string, nlohmann::json> items_;
};

TEST_F(AllAtOnceTest, UpdateAnalysisAndListRefreshTogether) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Every shop and item due again, so both workers fetch details of the same items.
    ASSERT_TRUE(db_.Db().Execute("update dpjk_cp set sxtime=NULL"));
    ASSERT_TRUE(db_.Db().Execute("update dpjk_dp set sxtime=NULL"));

    flows_->OnUpdateButton();
    flows_->StartAnalysis();
    for (int i = 0; i < 4; ++i) {
      flows_->StartShopListRefresh();
      // Spaced starts: each refresh supersedes the last at a different point of its run.
      std::this_thread::sleep_for(30ms);
    }
    WaitIdle(WorkerKind::kUpdate);
    WaitIdle(WorkerKind::kAnalysis);
    WaitIdle(WorkerKind::kShopListRefresh);
    flows_->WaitAll();

    EXPECT_TRUE(screen_.Messages().empty()) << screen_.Messages().front().text;
    ExpectItemRowsRight();
    ExpectShopRowsRight();

    // A shop whose row was being rebuilt when the update read it was skipped, as a removed row
    // is; a run after the others have ended walks it.
    flows_->OnUpdateButton();
    WaitIdle(WorkerKind::kUpdate);
    EXPECT_EQ(ScalarInt("select count(*) from dpjk_dp where sxtime is null"), 0);
    EXPECT_EQ(ScalarInt("select count(*) from dpjk_cp where sxtime is null"), 0);

    const StoreReport report = CheckStore(dir_ / "sj.db");
    EXPECT_EQ(report.Problems(), "");
    EXPECT_TRUE(CompareWithDataset(report, Dataset()).empty());
    EXPECT_EQ(report.items.size(), items_.size());
  }
}

}  // namespace
}  // namespace qinghe::testing
