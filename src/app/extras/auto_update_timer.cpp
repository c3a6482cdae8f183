#include "app/extras/auto_update_timer.h"

#include <QCheckBox>
#include <QPushButton>
#include <algorithm>

#include "app/background_read.h"
#include "app/colour_button.h"
#include "app/main_window.h"
#include "app/store_writer.h"
#include "store/settings_store.h"
#include "store/store.h"
#include "workflows/shop_worker_texts.h"

namespace qinghe {

namespace {

// How often the timer looks at the wall clock.
constexpr std::chrono::milliseconds kPollPeriod = std::chrono::minutes(1);

}  // namespace

AutoUpdateTimer::AutoUpdateTimer(AutoUpdateHooks hooks, std::chrono::milliseconds interval,
                                 QObject* parent)
    : QObject(parent), hooks_(std::move(hooks)), turns_(CheckSchedule{interval, std::nullopt}) {
  timer_.setInterval(std::min(interval, kPollPeriod));
  timer_.setTimerType(Qt::CoarseTimer);
  connect(&timer_, &QTimer::timeout, this, [this] { Poll(Now()); });
}

std::chrono::system_clock::time_point AutoUpdateTimer::Now() const {
  return hooks_.now ? hooks_.now() : std::chrono::system_clock::now();
}

void AutoUpdateTimer::SetEnabled(bool enabled) {
  if (enabled == IsEnabled()) return;
  if (enabled) {
    turns_.Start(Now());  // the first turn is one interval after switching on
    timer_.start();
  } else {
    timer_.stop();
  }
}

void AutoUpdateTimer::SetSchedule(const CheckSchedule& schedule) {
  turns_.SetSchedule(schedule);
  timer_.setInterval(std::min(schedule.interval, kPollPeriod));
}

bool AutoUpdateTimer::Poll(std::chrono::system_clock::time_point now) {
  const TurnClock::Decision turn = turns_.Decide(now);
  if (turn.announce_outside && hooks_.log && Hours()) {
    hooks_.log(std::string(kOutsideActiveHoursLog) + ActiveHoursText(*Hours()));
  }
  return turn.action == TurnClock::Action::kRun && Tick();
}

bool AutoUpdateTimer::Tick() {
  if (!hooks_.start_update || (hooks_.any_worker_running && hooks_.any_worker_running())) {
    return false;
  }
  // The user is logging in or passing a security check: a run now would meet the same wall.
  if (hooks_.window_open && hooks_.window_open()) return false;
  hooks_.start_update();
  emit updateStarted();
  return true;
}

QCheckBox* InstallAutoUpdateBox(MainWindow& window, Store& db, AutoUpdateTimer& timer) {
  auto* box = new QCheckBox(QStringLiteral("定时自动更新"));
  box->setObjectName(QStringLiteral("定时自动更新"));
  box->setToolTip(
      QStringLiteral("程序运行期间按“计划与备份 → 定时设置”的间隔和时段自动更新数据（默认每 30 "
                     "分钟，没有其他任务在运行时）"));
  window.AddMonitorControl(box);

  StoreWriter& writer = StoreWriter::Of(window);
  QObject::connect(box, &QCheckBox::toggled, &timer, [&db, &timer, &writer](bool checked) {
    timer.SetEnabled(checked);
    writer.Write([&db, checked] { db.WriteSetting(kAutoUpdateSettingKey, checked ? "1" : "0"); });
  });
  // The stored choice, once the start-up has opened the store. It is read off the UI thread;
  // until it is there the box cannot be changed (the answer would undo the change).
  box->setEnabled(false);
  QTimer::singleShot(0, box, [box, &db, &timer] {
    ReadInBackground(
        box, [&db] { return db.ReadSetting(kAutoUpdateSettingKey) == "1"; },
        [box, &timer](bool on) {
          const QSignalBlocker quiet(box);  // reading the choice does not write it back
          box->setChecked(on);
          timer.SetEnabled(on);
          box->setEnabled(true);
        });
  });
  return box;
}

QCheckBox* InstallLightWalkBox(MainWindow& window, std::function<bool()> stored,
                               std::function<void(bool)> switch_light_walk) {
  auto* box = new QCheckBox(QStringLiteral("节省请求"));
  box->setObjectName(QStringLiteral("节省请求"));
  box->setToolTip(QStringLiteral(
      "翻页到没有新宝贝的一页为止；7 天内新上架的宝贝每天更新一次数据，更早的每周一次"));
  window.AddMonitorControl(box);
  QObject::connect(box, &QCheckBox::toggled, box,
                   [switch_light_walk = std::move(switch_light_walk)](bool checked) {
                     switch_light_walk(checked);
                   });
  // Read off the UI thread, as above.
  box->setEnabled(false);
  QTimer::singleShot(0, box, [box, stored = std::move(stored)] {
    ReadInBackground(box, stored, [box](bool on) {
      const QSignalBlocker quiet(box);
      box->setChecked(on);
      box->setEnabled(true);
    });
  });
  return box;
}

}  // namespace qinghe
