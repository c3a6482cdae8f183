// --demo: the simulator beside the program starts on a free loopback port and stops at the end.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTcpSocket>
#include <QUrl>

#include "app/demo_market.h"

namespace qinghe {
namespace {

const QString kSimulator = QStringLiteral(QINGHE_BIN_DIR "/qinghe-market-sim");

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
