#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <string>

namespace qinghe {

class MainWindow;

// `qinghe --demo --demo-smoke`: an unattended check of an installed program. Once the window
// is up it does what a first-time user of the demo does with its own buttons: types a shop
// of the simulated marketplace into 店铺名称编辑框, presses "添加店铺监控", waits for the
// add, presses "更新数据", waits for the update, then prints the operation log to stdout and
// ends the program: status 0 when the shop was added and items were stored, 1 otherwise.
class DemoSmoke : public QObject {
  Q_OBJECT

 public:
  struct Hooks {
    std::function<bool()> idle;  // no worker runs
    std::function<void(int status)> quit;
  };

  // `shop`: a shop the simulated marketplace has (empty: the check fails).
  DemoSmoke(MainWindow& window, std::string shop, Hooks hooks);

  void Start();

 private:
  enum class Step { kAdding, kUpdating };
  void Poll();
  void Finish(bool ok);

  MainWindow& window_;
  std::string shop_;
  Hooks hooks_;
  Step step_ = Step::kAdding;
  QTimer poll_;
  int polls_left_ = 0;
};

}  // namespace qinghe
