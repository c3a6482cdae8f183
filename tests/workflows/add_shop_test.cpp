/*
 * Tests the add-shop workflow against a simulator holding three shops. The names box is split into
 * lines and each line is searched in turn. Every line, found or not, gets one log line, and found
 * shops go into both the store and the shop list. An empty box shows one prompt and starts no
 * worker.
 */
#include <gtest/gtest.h>

#include "workflows/support/workflow_fixture.h"

namespace qinghe::testing {
namespace {

class AddShopTest : public WorkflowTest {
 protected:
  void SetUp() override {
    StartSim({"--shops", "3", "--items", "5"});
    MakeWorkflows();
  }
};

TEST_F(AddShopTest, EveryLineIsSearchedInOrderAndMissesDoNotStopTheRest) {
  const auto shops = Dataset()["shops"];
  const std::string a = shops[0]["name"];
  const std::string b = shops[1]["name"];
  // A trailing space, an empty line between the names and CR LF line ends.
  screen_.SetShopNames(a + " \r\n\r\n没有这家店\r\n" + b + "\r\n");
  flows_->OnAddShopButton();
  // While the worker runs, the add button shows a running caption in red; once idle it returns to
  // the idle caption in teal.
  EXPECT_EQ(screen_.AddButton().caption, "停止添加店铺");
  EXPECT_EQ(screen_.AddButton().colour, kColourRed);
  WaitIdle(WorkerKind::kAddShop);

  // The input holds four lines once CR and the trailing space are removed: a, an empty line, an
  // unknown name and b. The empty line is searched and logged as a miss, so it does not stop the
  // lines after it.
  EXPECT_EQ(screen_.LogLines(),
            (std::vector<std::string>{"[" + a + "]已监控", "[]添加失败 或已在监控队列",
                                      "[没有这家店]添加失败 或已在监控队列", "[" + b + "]已监控"}));
  const auto rows = screen_.ShopRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].cells[1], a);
  EXPECT_EQ(rows[1].cells[1], b);
  // The maximum is one step per line, empty line included, so 4 and not the 2 shops found.
  EXPECT_EQ(screen_.ShopProgress().maximum, 4);
  EXPECT_EQ(screen_.ShopProgress().position, 4);
  EXPECT_EQ(screen_.AddButton().caption, "添加店铺监控");
  EXPECT_EQ(screen_.AddButton().colour, kColourTeal);
  EXPECT_EQ(ScalarInt("select count(*) from dpjk_dp"), 2);
}

TEST_F(AddShopTest, EmptyBoxAsksForNamesAndStartsNothing) {
  screen_.SetShopNames("");
  flows_->OnAddShopButton();
  ASSERT_EQ(screen_.Messages().size(), 1u);
  EXPECT_EQ(screen_.Messages()[0].text, "请输入店铺名称  一行一个可以批量添加");
  EXPECT_EQ(screen_.Messages()[0].kind, MessageKind::kOk);
  EXPECT_FALSE(flows_->IsRunning(WorkerKind::kAddShop));
  EXPECT_EQ(screen_.AddButton().caption, "添加店铺监控");
}

}  // namespace
}  // namespace qinghe::testing
