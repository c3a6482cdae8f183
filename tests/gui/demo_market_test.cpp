// --demo: the simulator beside the program starts on a free loopback port and stops at the end.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrl>
#include <algorithm>

#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "app/colour_button.h"
#include "app/demo_market.h"
#include "app/lists/list_table_model.h"
#include "app/lists/shop_name_box.h"
#include "app/main_window.h"
#include "app/program.h"
#include "support/gui/gui_test_util.h"
#include "support/market_sim_control.h"

namespace qinghe {
namespace {

// The simulator's path is fixed at build time by joining the QINGHE_BIN_DIR macro with the program
// name.
const QString kSimulator = QStringLiteral(QINGHE_BIN_DIR "/qinghe-market-sim");

// True when a TCP connection to the given loopback port succeeds within 2000 ms. It shows the
// simulator is listening, and after Stop that it no longer is.
bool Answers(int port) {
  QTcpSocket socket;
  socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
  return socket.waitForConnected(2000);
}

TEST(DemoMarketTest, StartsOnLoopbackWithAFreshFolderAndStops) {
  if (!QFileInfo(kSimulator).isExecutable()) GTEST_SKIP() << "qinghe-market-sim not built";
  DemoMarket demo;
  QString error;
  ASSERT_TRUE(demo.Start(kSimulator, &error)) << error.toStdString();
  const QUrl base(demo.BaseUrl());
  EXPECT_EQ(base.scheme(), QStringLiteral("http"));
  EXPECT_EQ(base.host(), QStringLiteral("127.0.0.1"));
  const int port = base.port();
  ASSERT_GT(port, 0);
  EXPECT_TRUE(Answers(port));
  const QString folder = demo.DataFolder();
  EXPECT_TRUE(QFileInfo(folder).isDir());

  demo.Stop();
  EXPECT_FALSE(Answers(port));
  EXPECT_FALSE(QFileInfo::exists(folder));  // the run's data went with it
  EXPECT_TRUE(demo.BaseUrl().isEmpty());
}

// A newcomer learns from the first log lines which shops the simulated marketplace has; the
// suggested shop is there to be added.
TEST(DemoMarketTest, TheFirstLinesNameThreeShopsOfTheMarketAndTheFirstCanBeAdded) {
  if (!QFileInfo(kSimulator).isExecutable()) GTEST_SKIP() << "qinghe-market-sim not built";
  ProgramContext context;
  ProgramOptions options;
  // A demo run with a direct connection, using PrepareProgram and then OnMainWindowCreated, the
  // same order a normal start uses.
  options.direct_connection = true;
  options.demo = true;
  QString error;
  ASSERT_TRUE(PrepareProgram(context, options, &error)) << error.toStdString();
  OnMainWindowCreated(context);
  MainWindow& window = *context.window;

  // ShopsToTry must give exactly three names, and each must match a shop in the simulator's own
  // data set whose special field is empty.
  const QStringList shops = context.demo->ShopsToTry();
  ASSERT_EQ(shops.size(), 3);
  const nlohmann::json dataset =
      testing::MarketSimControl(QUrl(context.demo->BaseUrl()).port()).Dataset();
  for (const QString& name : shops) {
    const auto& all = dataset["shops"];
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const nlohmann::json& shop) {
      return shop["name"] == name.toStdString() && shop["special"] == "";
    })) << name.toStdString();
  }
  const QStringList lines = window.LogBox()->toPlainText().split(QLatin1Char('\n'));
  // The expected line is the fixed caption followed by the three names joined with the separator.
  // The search allows exactly two space-free words before it and nothing after it.
  const QString named =
      test::Q("演示模式：模拟市场里有这些店铺，可以添加试试：") + shops.join(test::Q("、"));
  // Among the first lines: start, store, the two login hints, the shops (each with a blank).
  const qsizetype at = lines.indexOf(QRegularExpression(
      QStringLiteral("^\\S+ \\S+ ") + QRegularExpression::escape(named) + QStringLiteral("$")));
  EXPECT_GE(at, 0) << window.LogBox()->toPlainText().toStdString();
  // The line must be among the first ten, as the earlier comment counts the lines that come before
  // it.
  EXPECT_LT(at, 10);
  // The shop-name box suggests the first of the three shops as its placeholder.
  EXPECT_EQ(window.ShopNames()->placeholderText(), test::Q("例如：") + shops.first());

  // Adding the suggested shop must finish within 30 s, shown by the button's idle caption, and
  // leave one row in the shop list.
  window.ShopNames()->setPlainText(shops.first());
  window.AddShopButton()->click();
  ASSERT_TRUE(test::SpinUntil(
      [&] { return window.AddShopButton()->text() == test::Q("添加店铺监控"); }, 30000));
  ASSERT_EQ(window.ShopList()->rowCount(), 1) << window.LogBox()->toPlainText().toStdString();
  ProgramExit(context);
}

// Start refuses a program that exits without serving (/bin/true) with a non-empty error, and also
// refuses a path that does not exist. BaseUrl stays empty after both refusals.
TEST(DemoMarketTest, AProgramThatIsNoSimulatorIsRefused) {
  DemoMarket demo;
  QString error;
  EXPECT_FALSE(demo.Start(QStringLiteral("/bin/true"), &error, 3000));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(demo.Start(QStringLiteral("/nonexistent/qinghe-market-sim"), &error, 3000));
  EXPECT_TRUE(demo.BaseUrl().isEmpty());
}

}  // namespace
}  // namespace qinghe
