// Timed updates (the timer and the check box kept in sj.db) and the tray notification of an
// update run that stored new items.
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <atomic>

#include "app/colour_button.h"
#include "app/extras/auto_update_timer.h"
#include "app/extras/tray_notifier.h"
#include "base/date_time.h"
#include "extras_fixture.h"
#include "store/settings_store.h"

namespace qinghe {
namespace {

using namespace std::chrono_literals;

TEST(AutoUpdateTimerTest, StartsAnUpdateOnlyWhileNoWorkerRunsAndNoLoginWindowIsOpen) {
  bool busy = true;
  bool window_open = false;
  int starts = 0;
  AutoUpdateTimer timer({.any_worker_running = [&] { return busy; },
                         .start_update = [&] { ++starts; },
                         .window_open = [&] { return window_open; },
                         .log = {},
                         .now = {}},
                        20ms);
  QSignalSpy started(&timer, &AutoUpdateTimer::updateStarted);
  timer.SetEnabled(true);
  EXPECT_EQ(timer.Interval(), 20ms);

  // A worker runs: the turns pass without a start.
  QTest::qWait(150);
  EXPECT_EQ(starts, 0);

  // Idle, but the login or verification window is open: still no start.
  busy = false;
  window_open = true;
  EXPECT_FALSE(timer.Tick());
  EXPECT_EQ(starts, 0);

  // Idle: the next turn starts the update.
  window_open = false;
  ASSERT_TRUE(test::SpinUntil([&] { return starts > 0; }, 2000));
  EXPECT_EQ(started.count(), starts);

  // Switched off: no more turns.
  timer.SetEnabled(false);
  const int before = starts;
  QTest::qWait(100);
  EXPECT_EQ(starts, before);

  EXPECT_EQ(AutoUpdateTimer({}, AutoUpdateTimer::kDefaultInterval).Interval(), 30min);
}

class AutoUpdateBoxTest : public test::ExtrasFixture {};

TEST_F(AutoUpdateBoxTest, TheChoiceIsKeptInTheStoreAndDrivesTheTimer) {
  MakeWindow();
  QCheckBox* box = extras_.auto_update_box;
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), QStringLiteral("定时自动更新"));
  // On the monitoring tab, in the row of further controls.
  EXPECT_TRUE(window_->RefreshListButton()->parentWidget()->isAncestorOf(box));
  // The stored choice is read off the UI thread; the box waits for it.
  ASSERT_TRUE(test::SpinUntil([&] { return box->isEnabled(); }));
  EXPECT_FALSE(box->isChecked());
  EXPECT_FALSE(extras_.auto_update->IsEnabled());
  EXPECT_EQ(db_.ReadSetting(kAutoUpdateSettingKey), std::nullopt) << "reading writes nothing";

  box->click();
  EXPECT_TRUE(extras_.auto_update->IsEnabled());
  EXPECT_EQ(extras_.auto_update->Interval(), 30min);
  ASSERT_TRUE(WritesDone());
  EXPECT_EQ(db_.ReadSetting(kAutoUpdateSettingKey), "1");

  // The next start of the program finds the box checked and the timer running.
  MakeWindow();
  ASSERT_TRUE(test::SpinUntil([&] { return extras_.auto_update_box->isChecked(); }, 2000));
  EXPECT_TRUE(extras_.auto_update->IsEnabled());

  extras_.auto_update_box->click();
  EXPECT_FALSE(extras_.auto_update->IsEnabled());
  ASSERT_TRUE(WritesDone());
  EXPECT_EQ(db_.ReadSetting(kAutoUpdateSettingKey), "0");
}

class TrayNotifierTest : public test::ExtrasFixture {
 protected:
  void MakeNotifyingWindow() {
    ExtrasHooks hooks;
    hooks.any_worker_running = [this] { return running_.load(); };
    hooks.update_running = [this] { return running_.load(); };
    hooks.start_update = [this] { running_ = true; };
    ExtrasOptions options;
    options.auto_update_interval = 30ms;
    options.show_notification = [this](const QString& title, const QString& text) {
      shown_.emplace_back(title, text);
    };
    MakeWindow(std::move(hooks), std::move(options));
  }

  void StoreItem(const std::string& item, const std::string& shop_id, const std::string& shop) {
    const std::string now = FullTimestamp(DateTime::Now());
    ASSERT_TRUE(
        InsertNewItem(db_, item, "//127.0.0.1/p.jpg", shop, shop_id, "新品", now, "10", now));
  }

  std::atomic<bool> running_{false};
  std::vector<std::pair<QString, QString>> shown_;
};

TEST_F(TrayNotifierTest, ATimedRunThatStoresItemsIsAnnouncedWithItsCounts) {
  StoreItem("1", "11", "旧店");  // stored before the run, in the same second: not counted
  MakeNotifyingWindow();
  QSignalSpy counted(extras_.notifier, &TrayNotifier::runCounted);
  // The stored choice (off) is read.
  ASSERT_TRUE(test::SpinUntil([&] { return extras_.auto_update_box->isEnabled(); }));
  extras_.auto_update_box->click();
  ASSERT_TRUE(test::SpinUntil([&] { return running_.load(); }, 2000));
  EXPECT_TRUE(extras_.notifier->IsFollowingRun());
  // Where the item table ends is read as the run starts, before the run stores anything.
  ASSERT_TRUE(test::SpinUntil([&] { return extras_.notifier->KnowsRunStart(); }));
  extras_.auto_update_box->click();  // no second turn at this short interval

  StoreItem("2", "22", "甲店");
  StoreItem("3", "22", "甲店");
  StoreItem("4", "33", "乙店");
  running_ = false;  // the run ends
  ASSERT_TRUE(test::SpinUntil([&] { return !counted.isEmpty(); }));
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].first, QStringLiteral("店铺上新提醒"));
  EXPECT_EQ(shown_[0].second, QStringLiteral("2 家店铺上新了 3 件宝贝\n甲店 2 件、乙店 1 件"));
  EXPECT_EQ(extras_.notifier->LastText(), shown_[0].second);
}

TEST_F(TrayNotifierTest, AClickedRunIsFollowedAndARunWithoutItemsStaysQuiet) {
  // As in the program, the button's own handler (here a stand-in for the workflows) is
  // connected before the extras, so the notifier looks after the click has started the worker.
  window_ = std::make_unique<MainWindow>();
  QObject::connect(window_->UpdateButton(), &QPushButton::clicked, window_.get(),
                   [this] { running_ = !running_; });
  ExtrasHooks hooks;
  hooks.update_running = [this] { return running_.load(); };
  ExtrasOptions options;
  options.show_notification = [this](const QString& title, const QString& text) {
    shown_.emplace_back(title, text);
  };
  extras_ = InstallWindowExtras(*window_, db_, std::move(hooks), std::move(options));
  QSignalSpy counted(extras_.notifier, &TrayNotifier::runCounted);

  window_->UpdateButton()->click();  // starts the worker
  EXPECT_TRUE(extras_.notifier->IsFollowingRun());
  running_ = false;  // the run ends without storing anything
  ASSERT_TRUE(test::SpinUntil([&] { return !counted.isEmpty(); }));
  EXPECT_EQ(counted.front().front().toLongLong(), 0);
  EXPECT_TRUE(shown_.empty());

  // A click that stops a running worker starts no following.
  running_ = true;
  window_->UpdateButton()->click();
  EXPECT_FALSE(extras_.notifier->IsFollowingRun());
}

TEST_F(TrayNotifierTest, ClickingTheNotificationOpensTodaysArrivals) {
  MakeNotifyingWindow();
  QSignalSpy load(window_->AnalysisButton(), &QPushButton::clicked);
  window_->StartDateBox()->setDate(QDate(2020, 1, 1));
  window_->SelectMonitorTab();
  extras_.notifier->OpenTodaysArrivals();
  EXPECT_EQ(window_->Tabs()->currentIndex(), 1);
  EXPECT_EQ(window_->StartDateBox()->dateTime(), QDateTime(QDate::currentDate(), QTime(0, 0)));
  EXPECT_EQ(window_->EndDateBox()->date(), QDate::currentDate());
  EXPECT_EQ(window_->ShopChooser()->currentIndex(), 0);
  EXPECT_EQ(load.count(), 1);
}

}  // namespace
}  // namespace qinghe
