/*
 * Tests the analysis load. Setup logs in, stores both simulated shops and runs the update, so
 * dpjk_cp holds 2 × 8 = 16 items. It then nulls their detail columns, so the load must fetch
 * details again. The tests check that rows are listed from the store before details replace their
 * cells, and how the trend columns are computed. They also check that a refused session stops
 * further detail requests, and that a chosen shop and the no-refresh option narrow the list and
 * send no requests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "base/date_time.h"
#include "workflows/support/workflow_fixture.h"

namespace qinghe::testing {
namespace {

class AnalysisTest : public WorkflowTest {
 protected:
  void SetUp() override {
    StartSim({"--shops", "2", "--items", "8", "--no-specials"});
    ASSERT_TRUE(Login());
    MakeWorkflows();
    shops_ = StoreRegularShops(2);
    flows_->StartShopListRefresh();
    WaitIdle(WorkerKind::kShopListRefresh);
    flows_->OnUpdateButton();
    WaitIdle(WorkerKind::kUpdate);
    ASSERT_EQ(ScalarInt("select count(*) from dpjk_cp"), 16);
    // Details a day old and gone: the next load must fetch them again.
    ASSERT_TRUE(
        db_.Db().Execute("update dpjk_cp set priceText=NULL, vagueSellCount=NULL, totalCount=NULL, "
                         "favcount=NULL, sxtime=NULL"));
    const DateTime now = DateTime::Now();
    // The range starts 400 days back and ends now, so it holds every item the update just stored.
    screen_.SetDates({FullTimestamp(now.AddDays(-400)), FullTimestamp(now)});
    ASSERT_TRUE(Control().ClearLog());
  }

  // Counts requests the simulator saw for item details; the count is read after the log is cleared
  // in SetUp.
  int DetailsCalls() { return sim_->CountRequests("details"); }

  std::vector<nlohmann::json> shops_;
};

TEST_F(AnalysisTest, RowsAppearFromTheStoreThenDetailsUpdateInPlace) {
  flows_->StartAnalysis();
  WaitIdle(WorkerKind::kAnalysis);

  const auto events = screen_.Events();
  // All 16 rows arrive as one event; each detail then arrives later as its own item-cells event.
  const auto rows_at = std::find(events.begin(), events.end(), "item-rows:16");
  ASSERT_NE(rows_at, events.end());
  const auto first_cells = std::find_if(events.begin(), events.end(), [](const std::string& e) {
    return e.starts_with("item-cells:");
  });
  ASSERT_NE(first_cells, events.end());
  // Comparing iterators compares positions in the event list, so the rows event must come before
  // the first detail.
  EXPECT_LT(rows_at, first_cells) << "rows must be shown before any detail arrives";
  // Exactly one cells update per item, so a detail rewrites its row in place and never appends
  // one.
  EXPECT_EQ(std::count_if(events.begin(), events.end(),
                          [](const std::string& e) { return e.starts_with("item-cells:"); }),
            16);

  std::map<std::string, nlohmann::json> by_id;
  for (const auto& shop : shops_) {
    for (const auto& item : shop["items"]) by_id[item["itemId"]] = item;
  }
  const auto rows = screen_.ItemRows();
  ASSERT_EQ(rows.size(), 16u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& cells = rows[i];
    // Column 0 is a 1-based row number, not the item id in column 1.
    EXPECT_EQ(cells[0], std::to_string(i + 1));
    const auto& item = by_id.at(cells[1]);
    EXPECT_EQ(cells[2], item["title"]);
    EXPECT_EQ(cells[4], item["price"]);
    EXPECT_EQ(cells[5], item["priceText"]);
    EXPECT_EQ(cells[6], item["vagueSellCount"]);
    EXPECT_EQ(cells[7], item["totalCount"]);
    EXPECT_EQ(cells[8], item["favcount"]);
    EXPECT_EQ(cells[9], std::to_string(item["daysAgo"].get<int>()));
    EXPECT_EQ(cells[10], item["localTime"]);
    // Column 11 holds a full timestamp of 19 characters once details are fetched; in the
    // refused-session test it stays empty.
    EXPECT_EQ(cells[11].size(), 19u);
    // The picture cell is built as "http:" + itemPic + "_50x50.jpg".
    EXPECT_EQ(cells[12], "http:" + item["itemPic"].get<std::string>() + "_50x50.jpg");
  }
  EXPECT_EQ(screen_.ItemProgress().maximum, 16);
  EXPECT_EQ(screen_.ItemProgress().position, 16);
  EXPECT_EQ(DetailsCalls(), 16);
}

TEST_F(AnalysisTest, TrendColumnsGiveTheChangeSinceTheNewestReadingAWeekOlder) {
  // The update left one reading per item, now. Older readings, written by hand: each is the
  // item's reading minus a known change, so the trend cells must show exactly that change.
  const auto older = [&](const std::string& id, double days_ago, int sales, int reviews, int favs) {
    // Copies the item's newest history row to an earlier time, with each count lowered by the
    // given change. The newer reading is then higher by exactly that change.
    ASSERT_TRUE(db_.Db().Execute(
        "INSERT INTO qinghe_item_history SELECT itemId, ?, priceText, 'older', sales-?, "
        "reviews-?, favs-?, 0 FROM qinghe_item_history WHERE itemId=? ORDER BY time DESC LIMIT 1",
        {FullTimestamp(DateTime::Now().AddDays(-days_ago)), std::to_string(sales),
         std::to_string(reviews), std::to_string(favs), id}));
  };
  const auto& items = shops_[0]["items"];
  const std::string week = items[0]["itemId"];
  const std::string young = items[1]["itemId"];
  const std::string gone = items[2]["itemId"];
  const std::string two = items[3]["itemId"];
  // Eight days back is over a week, so the trend shows +100 sales, +120 favs and +7 reviews.
  older(week, 8, 100, 7, 120);
  older(young, 3, 5, 5, 5);  // not a week old: no trend
  // A change of 0 shows "0" with no sign, and a negative change keeps its minus: favs were 50
  // higher then, so the cell shows -50.
  older(gone, 9, 0, 1, -50);
  older(two, 30, 900, 90, 9000);  // the newer of two week-old readings counts
  older(two, 7.5, 30, 3, 300);
  // Marks this item off the shelf in the simulator, so the load records it as gone (checked at the
  // end of the test).
  ASSERT_TRUE(Control().AddFault("item-offshelf", std::stoll(gone)));

  flows_->StartAnalysis();
  WaitIdle(WorkerKind::kAnalysis);

  struct Expected {
    std::string id;
    const char* sales;
    const char* favs;
    const char* reviews;
  };
  // The argument order in older is sales, reviews, favs; the columns are 13 sales, 14 favs, 15
  // reviews. items[4] has no older reading, so all three cells are empty.
  const Expected expected[] = {{week, "+100", "+120", "+7"},
                               {young, "", "", ""},
                               {gone, "0", "-50", "+1"},
                               {two, "+30", "+300", "+3"},
                               {items[4]["itemId"], "", "", ""}};
  const auto rows = screen_.ItemRows();
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.id);
    const auto row =
        std::find_if(rows.begin(), rows.end(), [&](const auto& cells) { return cells[1] == e.id; });
    ASSERT_NE(row, rows.end());
    EXPECT_EQ((*row)[13], e.sales);
    EXPECT_EQ((*row)[14], e.favs);
    EXPECT_EQ((*row)[15], e.reviews);
  }
  EXPECT_EQ(ScalarInt("select count(*) from qinghe_item_history where gone=1"), 1);
}

// With the session expired, only the first detail call goes out; the other 15 items skip it.
TEST_F(AnalysisTest, AfterTheFirstRefusedCallTheLoadSkipsTheRefresh) {
  // The session is gone: every signed call is refused for a login.
  ASSERT_TRUE(Control().AddFault("session-expired"));
  flows_->StartAnalysis();
  WaitIdle(WorkerKind::kAnalysis);

  const auto messages = screen_.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "请登陆淘宝账号");
  EXPECT_EQ(DetailsCalls(), 1);
  const auto rows = screen_.ItemRows();
  ASSERT_EQ(rows.size(), 16u);
  for (const auto& cells : rows) {
    EXPECT_EQ(cells[5], "");
    // Counts with no value show 0, while text cells such as the price text stay empty.
    EXPECT_EQ(cells[6], "0");  // empty counts show 0
    EXPECT_EQ(cells[11], "");
  }
  // Progress still reaches 16 because every item is passed over, fetched or not.
  EXPECT_EQ(screen_.ItemProgress().position, 16);
}

TEST_F(AnalysisTest, ChosenShopAndNoRefreshListOnlyThatShopsItemsWithoutRequests) {
  const std::string id = shops_[1]["id"];
  screen_.SetSelectedShop(id);
  // The shop chooser limits the rows to that shop's 8 items, and WithoutRefresh sends no detail
  // requests.
  flows_->StartAnalysis(AnalysisOptions::WithoutRefresh());
  WaitIdle(WorkerKind::kAnalysis);
  const auto rows = screen_.ItemRows();
  ASSERT_EQ(rows.size(), 8u);
  for (const auto& cells : rows) EXPECT_EQ(cells[3], shops_[1]["name"]);
  EXPECT_EQ(DetailsCalls(), 0);

  // A range that holds no item empties the list.
  screen_.SetSelectedShop(std::nullopt);  // nothing chosen: all shops
  screen_.SetDates({"2001-01-01 08:00:00", "2001-01-31 08:00:00"});
  // The range ends long before any stored item, so the store query returns no rows.
  flows_->StartAnalysis(AnalysisOptions::WithoutRefresh());
  WaitIdle(WorkerKind::kAnalysis);
  EXPECT_TRUE(screen_.ItemRows().empty());
}

}  // namespace
}  // namespace qinghe::testing
