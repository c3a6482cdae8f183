// The extensions as the program installs them, with the real workers against the simulator:
// the timed update waits while a worker runs and starts the update when all are idle, and an
// update run that stores items is announced with their counts.
#include <QCheckBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>

#include "app/charts/chart_tab.h"
#include "app/colour_button.h"
#include "app/extras/auto_update_timer.h"
#include "app/extras/tray_notifier.h"
#include "app/lists/list_table_model.h"
#include "app/login/login_wiring.h"
#include "app/main_window.h"
#include "app/program.h"
#include "base/date_time.h"
#include "extras_fixture.h"
#include "market/endpoints.h"
#include "market/mtop_get.h"

namespace qinghe {
namespace {

using test::Q;
using test::SpinUntil;

class ProgramExtrasTest : public testing::MarketSimSuite<ProgramExtrasTest> {
 public:
  static std::vector<std::string> SimArgs() {
    return {"--seed", "5", "--shops", "3", "--no-specials"};
  }

 protected:
  void SetUp() override {
    ASSERT_NE(sim_, nullptr);
    context_.pacing_ms = 20;
    ProgramOptions options;
    options.direct_connection = true;
    options.data_dir = dir_.path();
    options.market_url = Q(sim_->BaseUrl());
    QString error;
    ASSERT_TRUE(PrepareProgram(context_, options, &error)) << error.toStdString();
    OnMainWindowCreated(context_);
    ASSERT_FALSE(FetchMtopToken(context_.session, EndpointsFor(options.market_url)).empty());
    ASSERT_TRUE(SpinUntil([&] { return window().RefreshListButton()->isEnabled(); }));
  }

  MainWindow& window() { return *context_.window; }
  bool UpdateRunning() { return window().UpdateButton()->text() == QStringLiteral("停止获取"); }

  // Stores the first `n` shops of the data set and shows them in the list.
  void StoreShops(int n) {
    for (int k = 0; k < n; ++k) {
      const auto& shop = sim_->Shop(static_cast<std::size_t>(k));
      ASSERT_TRUE(context_.db.InsertShop(shop["name"].get<std::string>(), "", "",
                                         shop["id"].get<std::string>(), "",
                                         FullTimestamp(DateTime::Now())));
    }
    window().RefreshListButton()->click();
    ASSERT_TRUE(SpinUntil([&] {
      return window().ShopList()->rowCount() == n && window().RefreshListButton()->isEnabled();
    }));
  }

  QTemporaryDir dir_;
  ProgramContext context_;
};

TEST_F(ProgramExtrasTest, TheWindowCarriesTheExtensions) {
  QTabWidget* tabs = window().Tabs();
  ASSERT_EQ(tabs->count(), 3);
  EXPECT_NE(qobject_cast<ChartTab*>(tabs->widget(2)), nullptr);
  auto* box = window().findChild<QCheckBox*>(QStringLiteral("定时自动更新"));
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(tabs->widget(0)->isAncestorOf(box));
  EXPECT_EQ(window().ShopMenu()->actions().back()->text(), QStringLiteral("导出店铺列表"));
  // The six items of the menu keep their places.
  EXPECT_EQ(window().ShopMenu()->actions().at(5)->text(), QStringLiteral("删除选中店铺"));
}

TEST_F(ProgramExtrasTest, TimedTurnWaitsForWorkersAndAClickedRunIsAnnounced) {
  StoreShops(2);
  auto* timer = window().findChild<AutoUpdateTimer*>();
  auto* notifier = window().findChild<TrayNotifier*>();
  ASSERT_NE(timer, nullptr);
  ASSERT_NE(notifier, nullptr);
  QSignalSpy counted(notifier, &TrayNotifier::runCounted);

  window().UpdateButton()->click();
  ASSERT_TRUE(UpdateRunning());
  EXPECT_TRUE(notifier->IsFollowingRun());
  EXPECT_FALSE(timer->Tick()) << "a worker runs: the turn is skipped";
  EXPECT_TRUE(UpdateRunning());

  ASSERT_TRUE(SpinUntil([&] { return !counted.isEmpty(); }, 60000))
      << window().LogBox()->toPlainText().toStdString();
  std::int64_t expected_items = 0;
  for (int k = 0; k < 2; ++k)
    expected_items += sim_->Shop(static_cast<std::size_t>(k))["counts"]["all"].get<int>();
  EXPECT_EQ(counted.front().front().toLongLong(), expected_items);
  const QString text = notifier->LastText();
  EXPECT_TRUE(text.startsWith(QStringLiteral("2 家店铺上新了 %1 件宝贝\n").arg(expected_items)))
      << text.toStdString();
  for (int k = 0; k < 2; ++k) {
    const auto& shop = sim_->Shop(static_cast<std::size_t>(k));
    EXPECT_TRUE(text.contains(QStringLiteral("%1 %2 件")
                                  .arg(Q(shop["name"].get<std::string>()))
                                  .arg(shop["counts"]["all"].get<int>())))
        << text.toStdString();
  }

  // All idle: the turn starts the update worker; its shops are fresh, so it stores nothing and
  // nothing more is announced.
  ASSERT_TRUE(SpinUntil([&] { return !UpdateRunning(); }));
  ASSERT_TRUE(timer->Tick());
  EXPECT_TRUE(notifier->IsFollowingRun());
  ASSERT_TRUE(SpinUntil([&] { return counted.size() == 2; }, 30000));
  EXPECT_EQ(counted.back().front().toLongLong(), 0);
  EXPECT_TRUE(window().LogBox()->toPlainText().contains(QStringLiteral("无需更新")));
  EXPECT_EQ(notifier->LastText(), text);
}

}  // namespace
}  // namespace qinghe
