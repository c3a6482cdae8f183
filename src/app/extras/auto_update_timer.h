#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

class QCheckBox;

namespace qinghe {

class LocalDb;
class MainWindow;

// How the timed update sees and starts the workers.
struct AutoUpdateHooks {
  std::function<bool()> any_worker_running;  // a worker of any kind runs now
  std::function<void()> start_update;        // starts an unattended update run
  std::function<bool()> window_open;         // the login or verification window is open
};

// Timed updates: while enabled, every `interval` (30 minutes in the program) the update worker
// starts by itself when no worker runs; when one runs the turn is skipped, not queued. The
// one-day rule of the update worker spaces the real fetches, so a turn that finds every shop
// fresh costs nothing.
class AutoUpdateTimer : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::minutes kDefaultInterval{30};

  AutoUpdateTimer(AutoUpdateHooks hooks, std::chrono::milliseconds interval = kDefaultInterval,
                  QObject* parent = nullptr);

  void SetEnabled(bool enabled);
  bool IsEnabled() const { return timer_.isActive(); }
  std::chrono::milliseconds Interval() const { return timer_.intervalAsDuration(); }

  // One turn: starts the update worker when no worker runs and neither the login nor the
  // verification window is open. True when it started one.
  bool Tick();

 signals:
  // The timer has just started an update run.
  void updateStarted();

 private:
  AutoUpdateHooks hooks_;
  QTimer timer_;
};

// Adds the check box "定时自动更新" to the monitoring tab beside 加载按钮2, switching `timer`.
// The choice is kept in sj.db (qinghe_settings); the stored choice is read once the event loop
// runs, that is after start-up has opened the store. Owned by the window.
QCheckBox* InstallAutoUpdateBox(MainWindow& window, LocalDb& db, AutoUpdateTimer& timer);

// Adds the check box "节省请求" (the lighter walk) beside "定时自动更新". `switch_light_walk` is
// called with the user's choice, which it keeps; `stored` tells the stored choice, read once the
// event loop runs. Owned by the window.
QCheckBox* InstallLightWalkBox(MainWindow& window, std::function<bool()> stored,
                               std::function<void(bool)> switch_light_walk);

}  // namespace qinghe
