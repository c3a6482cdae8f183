// The monitoring tab against the simulated marketplace: adding shops, an update run, stopping it,
// the menu actions and closing the program while workers run.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/colour_button.h"
#include "app/lists/list_table_model.h"
#include "app/lists/shop_name_box.h"
#include "app/login/login_wiring.h"
#include "app/main_window.h"
#include "app/program.h"
#include "base/date_time.h"
#include "market/mtop_get.h"
#include "store/store.h"
#include "support/gui/gui_test_util.h"
#include "support/gui/list_cells.h"
#include "support/market_sim.h"
#include "workflows/workflow_texts.h"

namespace qinghe {
namespace {

using test::CellOf;
using test::Q;
using test::SpinUntil;

// Converts the simulator's UTF-8 standard strings for comparison with list cells and for text
// typed into controls.
QString FromStd(const std::string& s) {
  return QString::fromStdString(s);
}

// Runs the monitoring tab against a simulator for the suite. sim_ is used from static members, so
// every test in the suite shares the same simulator and data set.
class MonitorFlowTest : public testing::MarketSimSuite<MonitorFlowTest> {
 public:
  // A fixed seed with four shops and the no-specials flag. The tests read shops 0 to 2 of this
  // data set.
  static std::vector<std::string> SimArgs() {
    return {"--seed", "3", "--shops", "4", "--no-specials"};
  }
  static bool SimBuilt() { return std::filesystem::exists(testing::MarketSimBinary()); }
  // The shared set-up runs only when the simulator exists, so a build without it skips each test
  // in SetUp instead of failing the suite set-up.
  static void SetUpTestSuite() {
    if (SimBuilt()) MarketSimSuite::SetUpTestSuite();
  }

 protected:
  void SetUp() override {
    // A build without the simulator says so instead of passing silently.
    if (!SimBuilt()) {
      GTEST_SKIP() << "qinghe-market-sim is not part of this build; the monitoring flow tests "
                      "need it";
    }
    ASSERT_NE(sim_, nullptr);
  }

  // Starts the program on a fresh data folder against the simulator, logged in.
  void StartProgram(ProgramContext& context, const QString& folder, int pacing_ms = 0) {
    // Pacing is set before PrepareProgram. It is 0 by default, and the tests that must catch a run
    // midway pass 200 or 300.
    context.pacing_ms = pacing_ms;
    ProgramOptions options;
    options.direct_connection = true;
    options.data_dir = folder;
    options.market_url = FromStd(sim_->BaseUrl());
    QString error;
    ASSERT_TRUE(PrepareProgram(context, options, &error)) << error.toStdString();
    OnMainWindowCreated(context);
    // A non-empty token fetched through the program's session shows the session is logged in to
    // the simulator.
    ASSERT_FALSE(FetchMtopToken(context.session, EndpointsFor(options.market_url)).empty());
    // The start-up refresh logs its end, then enables 加载按钮2 again.
    ASSERT_TRUE(SpinUntil([&] {
      return LogHas(context, "刷新监控店铺数据完毕") &&
             context.window->RefreshListButton()->isEnabled();
    }));
  }

  // Searches the whole log as one text, so a line logged at any point matches.
  static bool LogHas(ProgramContext& context, const char* text) {
    return context.window->LogBox()->toPlainText().contains(Q(text));
  }
  // How many list refreshes have ended so far.
  static int RefreshCount(ProgramContext& context) {
    // Counting is needed rather than LogHas, because the start-up refresh has already logged the
    // same ending line.
    return static_cast<int>(
        context.window->LogBox()->toPlainText().count(Q("刷新监控店铺数据完毕")));
  }
  // Shop k of the simulator's data set, with k counted from 0.
  static const nlohmann::json& ShopData(int k) { return sim_->Shop(static_cast<std::size_t>(k)); }
  static std::string ShopName(int k) { return ShopData(k)["name"].get<std::string>(); }
  static std::string ShopId(int k) { return ShopData(k)["id"].get<std::string>(); }

  // Stores shops 0..n-1 of the data set directly and shows them in the list.
  void StoreShops(ProgramContext& context, int n) {
    // Shops are written straight into the store, skipping the add worker, with the current time as
    // the added time. A manual refresh then brings them into the list.
    for (int k = 0; k < n; ++k) {
      const auto& s = ShopData(k);
      ASSERT_TRUE(context.db.InsertShop(
          ShopName(k), s["area"].get<std::string>(), s["totalSold"].get<std::string>(), ShopId(k),
          s["logo"].get<std::string>(), FullTimestamp(DateTime::Now())));
    }
    // The count is taken before the click, so only a refresh that ends after it satisfies the
    // wait, along with n rows and the button enabled again.
    const int refreshes = RefreshCount(context);
    context.window->RefreshListButton()->click();
    ASSERT_TRUE(SpinUntil([&] {
      return RefreshCount(context) > refreshes && context.window->ShopList()->rowCount() == n &&
             context.window->RefreshListButton()->isEnabled();
    })) << context.window->LogBox()->toPlainText().toStdString();
  }

  // Each test gets its own temporary data folder and program context.
  QTemporaryDir dir_;
  ProgramContext context_;
};

// Two names, one per line, are added in one run. The button must switch to the red stop caption at
// once, then return to its idle caption and teal colour within 20 s. Each row must be numbered,
// named, carry its id, have automatic update on and show its loaded logo, and the progress bar
// must end full.
TEST_F(MonitorFlowTest, AddingTwoShopsShowsRunningCaptionThenRowsWithLogos) {
  StartProgram(context_, dir_.path());
  MainWindow& window = *context_.window;
  window.ShopNames()->setPlainText(FromStd(ShopName(0) + "\n" + ShopName(1)));

  window.AddShopButton()->click();
  // Checked straight after the click, so the caption and colour change happen inside the click
  // handler, before the worker does anything.
  EXPECT_EQ(window.AddShopButton()->text(), Q("停止添加店铺"));
  EXPECT_EQ(window.AddShopButton()->Colour(), kColourRed);
  // The worker sets the caption, then the colours, when it ends.
  ASSERT_TRUE(SpinUntil(
      [&] {
        return window.AddShopButton()->text() == Q("添加店铺监控") &&
               window.AddShopButton()->Colour() == kColourTeal;
      },
      20000));

  ListTableModel* list = window.ShopList();
  ASSERT_EQ(list->rowCount(), 2);
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(CellOf(*list, k, ShopColumn::kNumber), QString::number(k + 1));
    EXPECT_EQ(CellOf(*list, k, ShopColumn::kName), FromStd(ShopName(k)));
    EXPECT_EQ(CellOf(*list, k, ShopColumn::kId), FromStd(ShopId(k)));
    EXPECT_EQ(CellOf(*list, k, ShopColumn::kAutoUpdate), Q("是"));
    EXPECT_TRUE(list->HasLoadedPicture(k));
    EXPECT_TRUE(LogHas(context_, ("[" + ShopName(k) + "]已监控").c_str()));
  }
  EXPECT_EQ(window.ShopProgress()->value(), window.ShopProgress()->maximum());
}

// After an update run, each stored shop's four counts must equal the simulator's figures, and its
// refresh time must have 19 characters, as in 2024-03-01 08:00:00. The run must also show no
// message and leave the progress bar full.
TEST_F(MonitorFlowTest, UpdateFillsTheCountsAndTheRefreshTime) {
  StartProgram(context_, dir_.path());
  StoreShops(context_, 2);
  MainWindow& window = *context_.window;

  window.UpdateButton()->click();
  EXPECT_EQ(window.UpdateButton()->text(), Q("停止获取"));
  EXPECT_EQ(window.UpdateButton()->Colour(), kColourRed);
  ASSERT_TRUE(SpinUntil(
      [&] {
        return window.UpdateButton()->text() == Q("更新数据") &&
               window.UpdateButton()->Colour() == kColourOrange;
      },
      60000));
  EXPECT_TRUE(window.Messages().ShownTexts().isEmpty());

  ListTableModel* list = window.ShopList();
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(ShopName(k));
    const auto& counts = ShopData(k)["counts"];
    // Rows are looked up by shop id rather than by position.
    const int row = list->FindRowByKey(FromStd(ShopId(k)));
    ASSERT_GE(row, 0);
    EXPECT_EQ(CellOf(*list, row, ShopColumn::kAllCount).toInt(), counts["all"].get<int>());
    EXPECT_EQ(CellOf(*list, row, ShopColumn::kTodayCount).toInt(), counts["today"].get<int>());
    EXPECT_EQ(CellOf(*list, row, ShopColumn::kYesterdayCount).toInt(),
              counts["yesterday"].get<int>());
    // The list's seven-day column is compared with the simulator's lastSixDays field.
    EXPECT_EQ(CellOf(*list, row, ShopColumn::kWeekCount).toInt(), counts["lastSixDays"].get<int>());
    EXPECT_EQ(CellOf(*list, row, ShopColumn::kRefreshedTime).size(), 19);
    EXPECT_TRUE(LogHas(context_, ("开始获取店铺：" + ShopName(k) + "数据").c_str()));
  }
  EXPECT_EQ(window.ShopProgress()->value(), window.ShopProgress()->maximum());

  // A screenshot is saved only when QINGHE_SCREENSHOT names a file. Both logos are waited for
  // first so the picture shows them.
  const QByteArray screenshot = qgetenv("QINGHE_SCREENSHOT");
  if (!screenshot.isEmpty()) {
    SpinUntil([&] { return list->HasLoadedPicture(0) && list->HasLoadedPicture(1); });
    window.show();
    window.grab().save(QString::fromLocal8Bit(screenshot));
  }
}

// With 300 ms pacing the run is caught after its first shop starts. A second click must restore
// the caption and colour at once, and for the next 1.5 s neither the log nor row 1's count may
// change.
TEST_F(MonitorFlowTest, PressingTheUpdateButtonAgainStopsTheRunAtOnce) {
  StartProgram(context_, dir_.path(), /*pacing_ms=*/300);
  StoreShops(context_, 2);
  MainWindow& window = *context_.window;
  window.UpdateButton()->click();
  ASSERT_TRUE(SpinUntil([&] { return LogHas(context_, "开始获取店铺："); }, 20000));

  window.UpdateButton()->click();
  EXPECT_EQ(window.UpdateButton()->text(), Q("更新数据"));
  EXPECT_EQ(window.UpdateButton()->Colour(), kColourOrange);
  const QString log = window.LogBox()->toPlainText();
  const QString counts = CellOf(*window.ShopList(), 1, ShopColumn::kAllCount);
  QTest::qWait(1500);  // several pacing steps: nothing more may happen
  EXPECT_EQ(window.LogBox()->toPlainText(), log);
  EXPECT_EQ(CellOf(*window.ShopList(), 1, ShopColumn::kAllCount), counts);
  EXPECT_EQ(window.UpdateButton()->text(), Q("更新数据"));
}

// A latency fault on the shop search path keeps the add run going. Answering No to the update
// button's question must leave the update idle and the add run still running. The add button then
// stops that run at once.
TEST_F(MonitorFlowTest, AnUpdateQuestionAnsweredNoLeavesTheAddRunGoing) {
  StartProgram(context_, dir_.path());
  ASSERT_TRUE(sim_->Control().AddFault("latency", 1500, "/shop/shopsearch", 1));
  MainWindow& window = *context_.window;
  window.ShopNames()->setPlainText(FromStd(ShopName(2)));
  window.AddShopButton()->click();
  // The answer is queued before the click because the question is asked inside the click handler.
  window.Messages().QueueAnswer(MessageAnswer::kNo);
  window.UpdateButton()->click();
  EXPECT_EQ(window.Messages().ShownTexts(),
            QStringList({Q("正在执行添加店铺 刷新的话 需要关闭添加店铺监控 是否继续")}));
  EXPECT_EQ(window.UpdateButton()->text(), Q("更新数据"));
  EXPECT_EQ(window.AddShopButton()->text(), Q("停止添加店铺"));
  window.AddShopButton()->click();  // stops the add run at once
  EXPECT_EQ(window.AddShopButton()->text(), Q("添加店铺监控"));
  // The fault is removed because the simulator is shared by the suite's other tests.
  sim_->Control().ClearFaults();
}

// Rows 0 and 2 are checked. Action 4 turns automatic update off for exactly those rows, both in
// the list and in the store. Action 5 then deletes them without a question while the update worker
// is idle.
TEST_F(MonitorFlowTest, MenuSwitchesAutoUpdateAndDeletesCheckedRows) {
  StartProgram(context_, dir_.path());
  StoreShops(context_, 3);
  MainWindow& window = *context_.window;
  ListTableModel* list = window.ShopList();
  const QList<QAction*> menu = window.ShopMenu()->actions();
  list->SetChecked(0, true);
  list->SetChecked(2, true);

  menu[4]->trigger();  // 取消自动下载
  EXPECT_EQ(CellOf(*list, 0, ShopColumn::kAutoUpdate), Q("否"));
  EXPECT_EQ(CellOf(*list, 1, ShopColumn::kAutoUpdate), Q("是"));
  EXPECT_EQ(CellOf(*list, 2, ShopColumn::kAutoUpdate), Q("否"));
  auto shops = context_.db.ListShops();
  ASSERT_TRUE(shops && shops->size() == 3);
  for (const ShopRecord& shop : *shops) {
    const bool off = shop.id == CellOf(*list, 0, ShopColumn::kId).toStdString() ||
                     shop.id == CellOf(*list, 2, ShopColumn::kId).toStdString();
    EXPECT_EQ(shop.auto_update, off ? "否" : "是") << shop.name;
  }

  const QString kept = CellOf(*list, 1, ShopColumn::kId);
  const int refreshes = RefreshCount(context_);
  menu[5]->trigger();  // 删除选中店铺: the update worker is idle, so no question
  EXPECT_TRUE(window.Messages().ShownTexts().isEmpty());
  EXPECT_EQ(list->rowCount(), 1);  // removed at once, then the list is rebuilt
  ASSERT_TRUE(SpinUntil([&] {
    return RefreshCount(context_) > refreshes && window.RefreshListButton()->isEnabled();
  }));
  // After the rebuild, only the unchecked shop remains and it is renumbered 1. The store also
  // holds one shop.
  ASSERT_EQ(list->rowCount(), 1);
  EXPECT_EQ(CellOf(*list, 0, ShopColumn::kId), kept);
  EXPECT_EQ(CellOf(*list, 0, ShopColumn::kNumber), QStringLiteral("1"));
  shops = context_.db.ListShops();
  ASSERT_TRUE(shops && shops->size() == 1);
}

// In 20 rounds, the program is closed while an update and a list refresh run with 200 ms pacing.
// The wait before the close is round % 5 × 20 ms, giving 0, 20, 40, 60 and 80 ms. Each exit must
// take under 2 s and leave the store closed.
TEST_F(MonitorFlowTest, ClosingWhileAnUpdateAndARefreshRunEndsQuickly) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    QTemporaryDir dir;
    auto context = std::make_unique<ProgramContext>();
    StartProgram(*context, dir.path(), /*pacing_ms=*/200);
    StoreShops(*context, 3);
    context->window->UpdateButton()->click();
    // The refresh is started through its hook, as at start-up, so no question is shown while the
    // update runs.
    context->hooks.start_shop_list_refresh();  // as at start-up: no question
    QTest::qWait(round % 5 * 20);              // the close lands at a different moment of the runs

    QElapsedTimer timer;
    timer.start();
    ProgramExit(*context);
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_FALSE(context->db.IsOpen());
    context.reset();
  }
}

}  // namespace
}  // namespace qinghe
