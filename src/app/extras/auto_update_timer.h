#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <string>

#include "workflows/check_schedule.h"

class QCheckBox;

namespace qinghe {

class Store;
class MainWindow;

// How the timed update sees and starts the workers.
struct AutoUpdateHooks {
  std::function<bool()> any_worker_running;     // a worker of any kind runs now
  std::function<void()> start_update;           // starts an unattended update run
  std::function<bool()> window_open;            // the login or verification window is open
  std::function<void(const std::string&)> log;  // a line for the operation log
  // The wall clock; empty: the system's. Tests set a clock of their own.
  std::function<std::chrono::system_clock::time_point()> now;
};

// Timed updates: while enabled, every `interval` (30 minutes unless the user chose another)
// the update worker starts by itself when no worker runs; when one runs the turn is skipped,
// not queued. Outside the active hours a due turn waits for them, which the log says once.
// Turns are counted on the wall clock (TurnClock, shared with qinghe-cli worker): the timer
// only looks every minute, so a machine waking from sleep takes one turn at once, not one per
// turn it slept through. The one-day rule of the update worker spaces the real fetches, so a
// turn that finds every shop fresh costs nothing.
class AutoUpdateTimer : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::minutes kDefaultInterval{30};

  AutoUpdateTimer(AutoUpdateHooks hooks, std::chrono::milliseconds interval = kDefaultInterval,
                  QObject* parent = nullptr);

  void SetEnabled(bool enabled);
  bool IsEnabled() const { return timer_.isActive(); }
  std::chrono::milliseconds Interval() const { return turns_.Schedule().interval; }
  std::optional<ActiveHours> Hours() const { return turns_.Schedule().active_hours; }
  // A new interval or active hours; the turn counted so far keeps its start.
  void SetSchedule(const CheckSchedule& schedule);

  // Looks at the clock: takes a turn when one is due within the active hours. What the timer
  // calls every minute (every interval when shorter). True when it started an update.
  bool Poll(std::chrono::system_clock::time_point now);

  // One turn: starts the update worker when no worker runs and neither the login nor the
  // verification window is open. True when it started one.
  bool Tick();

 signals:
  // The timer has just started an update run.
  void updateStarted();

 private:
  std::chrono::system_clock::time_point Now() const;

  AutoUpdateHooks hooks_;
  TurnClock turns_;
  QTimer timer_;
};

// Adds the check box "定时自动更新" to the monitoring tab beside 加载按钮2, switching `timer`.
// The choice is kept in sj.db (qinghe_settings), written through the window's StoreWriter; the
// stored choice is read off the UI thread once the event loop runs, that is after start-up has
// opened the store, and the box is disabled until it is there. Owned by the window.
QCheckBox* InstallAutoUpdateBox(MainWindow& window, Store& db, AutoUpdateTimer& timer);

// Adds the check box "节省请求" (the lighter walk) beside "定时自动更新". `switch_light_walk` is
// called with the user's choice, which it keeps; `stored` tells the stored choice: it is called
// off the UI thread once the event loop runs, and the box is disabled until it has answered.
// Owned by the window.
QCheckBox* InstallLightWalkBox(MainWindow& window, std::function<bool()> stored,
                               std::function<void(bool)> switch_light_walk);

}  // namespace qinghe
