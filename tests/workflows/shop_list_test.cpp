/*
 * Tests the shop list refresh and the actions on checked rows. A refresh rebuilds every row from
 * dpjk_dp in table order, unchecked. Each row carries item counts for all time, today, yesterday
 * and the week, plus the stored area, the auto-update flag and the last refresh time. The refresh
 * button is disabled while the refresh runs. Auto-update and delete act only on checked rows.
 * Delete removes the rows from the highest index down, then refreshes the list.
 */
#include <gtest/gtest.h>

#include "base/date_time.h"
#include "store/item_store.h"
#include "store/store.h"
#include "workflows/support/workflow_fixture.h"
#include "workflows/workflow_texts.h"

namespace qinghe::testing {
namespace {

class ShopListTest : public WorkflowTest {
 protected:
  void Refresh() {
    flows_->StartShopListRefresh();
    WaitIdle(WorkerKind::kShopListRefresh);
  }
  // Stores one item for the shop. The time argument is the item time that the day and week counts
  // are based on.
  void StoreItem(const std::string& item_id, const std::string& shop_id, const std::string& time) {
    ASSERT_TRUE(InsertNewItem(db_, item_id, "//pic/" + item_id, "店", shop_id, "标题", time, "9.90",
                              FullTimestamp(DateTime::Now())));
  }
};

TEST_F(ShopListTest, RowsInTableOrderWithCountsAndStoredTexts) {
  MakeWorkflows();
  StoreShop("乙店", "200", "", "http://logo/2.jpg");
  StoreShop("甲店", "100", "浙江 杭州");
  // Sets the refresh time that row 2 shows in column 12.
  ASSERT_TRUE(db_.MarkShopRefreshed("100", "2024-01-02 03:04:05") == MarkShopResult::kMarked);
  const DateTime now = DateTime::Now();
  const std::string today = FormatDateTime(now, "yyyy-MM-dd");
  const std::string yesterday = FormatDateTime(now.AddDays(-1), "yyyy-MM-dd");
  StoreItem("1", "200", today + " 00:00:00");      // today, and the upper bound of the week
  StoreItem("2", "200", today + " 10:00:00");      // today only
  StoreItem("3", "200", yesterday + " 15:30:00");  // yesterday and the week
  StoreItem("4", "200", FormatDateTime(now.AddDays(-30), "yyyy-MM-dd") + " 12:00:00");
  StoreItem("5", "100", today + " 10:00:00");

  Refresh();

  const auto rows = screen_.ShopRows();
  ASSERT_EQ(rows.size(), 2u);
  // Table order (insertion), not name order; row numbers 1..n.
  EXPECT_EQ(rows[0].cells[0], "1");
  EXPECT_EQ(rows[0].cells[1], "乙店");
  // An empty stored area is shown as a placeholder, and the store keeps it empty.
  EXPECT_EQ(rows[0].cells[2], "未知");  // stored area stays empty
  EXPECT_EQ(rows[0].cells[4], "200");
  EXPECT_EQ(rows[0].cells[5], "http://logo/2.jpg");
  // Columns 6 to 9 count items. Column 6 is all time (items 1 to 4). Column 7 is today (items 1
  // and 2). Column 8 is yesterday (item 3). Column 9 is the week, which ends at today 00:00, so it
  // counts items 1 and 3 but not item 2 at 10:00.
  EXPECT_EQ(rows[0].cells[6], "4");
  EXPECT_EQ(rows[0].cells[7], "2");
  EXPECT_EQ(rows[0].cells[8], "1");
  EXPECT_EQ(rows[0].cells[9], "2");
  EXPECT_EQ(rows[0].cells[10], "是");
  EXPECT_EQ(rows[0].cells[12], "");  // never refreshed
  EXPECT_EQ(rows[1].cells[0], "2");
  EXPECT_EQ(rows[1].cells[2], "浙江 杭州");
  EXPECT_EQ(rows[1].cells[6], "1");
  EXPECT_EQ(rows[1].cells[12], "2024-01-02 03:04:05");
  EXPECT_EQ(ScalarText("select area from dpjk_dp where id='200'"), "");

  EXPECT_EQ(screen_.LogLines(), std::vector<std::string>{"刷新监控店铺数据完毕"});
  const auto events = screen_.Events();
  ASSERT_FALSE(events.empty());
  // The refresh worker's run state disables the refresh button first and enables it last.
  EXPECT_EQ(events.front(), "disabled");
  EXPECT_EQ(events.back(), "enabled");
}

TEST_F(ShopListTest, EmptyStoreGivesEmptyListAndEnabledButton) {
  MakeWorkflows();
  Refresh();
  EXPECT_TRUE(screen_.ShopRows().empty());
  EXPECT_EQ(screen_.LogLines(), std::vector<std::string>{"刷新监控店铺数据完毕"});
  EXPECT_TRUE(screen_.RefreshButton().enabled);
}

TEST_F(ShopListTest, StoreNotOpenLeavesListEmptyButtonDisabledAndNothingLogged) {
  MakeWorkflows();
  StoreShop("甲店", "100");
  Refresh();
  ASSERT_EQ(screen_.ShopRows().size(), 1u);
  // With the store closed, the second refresh clears the list and leaves the button disabled. It
  // logs nothing.
  db_.Close();
  Refresh();
  EXPECT_TRUE(screen_.ShopRows().empty());
  EXPECT_FALSE(screen_.RefreshButton().enabled);
  EXPECT_EQ(screen_.LogLines().size(), 1u);  // only the first refresh's line
}

TEST_F(ShopListTest, CheckAllThenRefreshUnchecksEveryRow) {
  MakeWorkflows();
  StoreShop("甲店", "100");
  StoreShop("乙店", "200");
  Refresh();
  flows_->CheckAllShops();
  for (const auto& row : screen_.ShopRows()) EXPECT_TRUE(row.checked);
  flows_->UncheckAllShops();
  for (const auto& row : screen_.ShopRows()) EXPECT_FALSE(row.checked);
  flows_->CheckAllShops();
  Refresh();
  // A refresh rebuilds the rows, so earlier check marks are lost.
  for (const auto& row : screen_.ShopRows()) EXPECT_FALSE(row.checked);
}

TEST_F(ShopListTest, AutoUpdateChangesOnlyRowsWhoseShopIsStored) {
  MakeWorkflows();
  StoreShop("甲店", "100");
  StoreShop("乙店", "200");
  Refresh();
  // A third row whose shop is not in dpjk_dp.
  ShopListRow ghost;
  ghost.name = "幽灵店";
  ghost.id = "999";
  ghost.auto_update = "是";
  screen_.AddShopRows({ghost});
  // With nothing checked nothing is written; the progress bar still moves.
  flows_->DisableAutoUpdateOfChecked();  // nothing checked: only the bar moves
  EXPECT_EQ(ScalarInt("select count(*) from dpjk_dp where zdxz='否'"), 0);

  flows_->CheckAllShops();
  flows_->DisableAutoUpdateOfChecked();
  auto rows = screen_.ShopRows();
  EXPECT_EQ(rows[0].cells[10], "否");
  EXPECT_EQ(rows[1].cells[10], "否");
  EXPECT_EQ(rows[2].cells[10], "是");  // keeps its text: no such shop
  EXPECT_EQ(ScalarInt("select count(*) from dpjk_dp where zdxz='否'"), 2);
  // One progress step per row, the row missing from the store included, so 3.
  EXPECT_EQ(screen_.ShopProgress().position, 3);
  EXPECT_TRUE(rows[0].checked);  // check marks stay

  screen_.SetChecked(0, false);
  flows_->EnableAutoUpdateOfChecked();
  rows = screen_.ShopRows();
  // Row 0 was unchecked, so it keeps its earlier value and only the shop with id 200 is switched
  // back.
  EXPECT_EQ(rows[0].cells[10], "否");
  EXPECT_EQ(rows[1].cells[10], "是");
  EXPECT_EQ(ScalarText("select zdxz from dpjk_dp where id='200'"), "是");
}

TEST_F(ShopListTest, DeleteRemovesCheckedShopsLastFirstKeepsItemsAndRefreshes) {
  MakeWorkflows();
  for (int i = 1; i <= 5; ++i) StoreShop("店" + std::to_string(i), std::to_string(i));
  StoreItem("501", "5", "2024-01-01 10:00:00");
  Refresh();
  screen_.SetChecked(0, true);
  screen_.SetChecked(4, true);
  // Rows 0 and 4 hold shops 1 and 5; the refresh that follows the delete is awaited below.
  flows_->DeleteCheckedShops();
  WaitIdle(WorkerKind::kShopListRefresh);

  EXPECT_TRUE(screen_.Messages().empty());  // no question with the update worker idle
  const auto events = screen_.Events();
  // The last checked row goes first, so the index of the first stays valid.
  const auto first = std::find(events.begin(), events.end(), "delete-shop-row:4");
  ASSERT_NE(first, events.end());
  EXPECT_EQ(*(first + 1), "delete-shop-row:0");

  const auto rows = screen_.ShopRows();
  ASSERT_EQ(rows.size(), 3u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].cells[0], std::to_string(i + 1));
    // Column 4 is the shop id: shops 2, 3 and 4 remain, renumbered 1 to 3.
    EXPECT_EQ(rows[i].cells[4], std::to_string(i + 2));
  }
  EXPECT_EQ(ScalarInt("select count(*) from dpjk_dp"), 3);
  // Deleting a shop leaves its items in dpjk_cp.
  EXPECT_EQ(ScalarInt("select count(*) from dpjk_cp where id='5'"), 1);
}

}  // namespace
}  // namespace qinghe::testing
