#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <array>
#include <memory>
#include <string_view>

namespace qinghe {

// The first log lines of a demo run: where its marketplace is and how to log in to it, so the
// first "更新数据" does not meet "请登陆淘宝账号" unexplained.
inline constexpr std::array<std::string_view, 2> kDemoLoginHints = {
    "演示模式：数据来自本机上的模拟淘宝市场，不会访问真实的淘宝",
    "演示模式：请先点击右上角的“登陆淘宝账户”，在登录页输入任意账户名和密码登录，"
    "然后再添加店铺、更新数据",
};
// Then the shops the simulated marketplace has, so a newcomer adds one that is there: the line
// is this text and up to three shop names joined by "、"; the add box suggests the first.
inline constexpr std::string_view kDemoShopsLine = "演示模式：模拟市场里有这些店铺，可以添加试试：";
inline constexpr std::string_view kDemoShopSeparator = "、";
inline constexpr std::string_view kDemoShopPlaceholder = "例如：";

// The simulated marketplace of a --demo run: qinghe-market-sim started from the folder of the
// running program on a free loopback port, with a fresh data folder for this run only. Stopped
// (and the folder removed) when this object goes.
class DemoMarket {
 public:
  DemoMarket() = default;
  ~DemoMarket();
  DemoMarket(const DemoMarket&) = delete;
  DemoMarket& operator=(const DemoMarket&) = delete;

  // Starts `simulator` and reads the port it prints on its first line (waiting at most
  // `timeout_ms`). False, with `error` set, when it cannot be started or names no port.
  bool Start(const QString& simulator, QString* error, int timeout_ms = 10000);

  // "http://127.0.0.1:PORT"; empty before a successful Start.
  QString BaseUrl() const;
  // The fresh data folder of the run; empty before a successful Start.
  QString DataFolder() const;
  // Names of up to three shops of the simulated marketplace that the shop search finds, read
  // from the simulator's data set at Start; empty when it could not be read.
  const QStringList& ShopsToTry() const { return shops_to_try_; }

  // Closes the simulator's input (it ends on end of input), then ends it if it lingers.
  void Stop();

  // The simulator beside the running program.
  static QString SimulatorBesideProgram();

 private:
  std::unique_ptr<QProcess> process_;
  std::unique_ptr<QTemporaryDir> data_;
  int port_ = 0;
  QStringList shops_to_try_;
};

}  // namespace qinghe
