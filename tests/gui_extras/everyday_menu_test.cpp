/*
 * Exercises the everyday menu: the check schedule it stores and the auto-update timer that reads
 * it back, the schedule dialog's controls, manual and daily store backups, and the import of a
 * shop list. The fixture's hooks count update turns and capture the imported entries instead of
 * starting real work. Stored choices go through the window's store writer, so a test waits on
 * WritesDone before reading a setting, and on SpinUntil or a signal spy for work done off the UI
 * thread. Calling MakeMenuWindow a second time replaces the window over the same store, which is
 * how a restart is simulated.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/colour_button.h"
#include "app/extras/check_schedule_dialog.h"
#include "app/extras/everyday_menu.h"
#include "data/shop_list_file.h"
#include "extras_fixture.h"
#include "store/daily_backup.h"
#include "store/settings_store.h"
#include "store/store_backup.h"
#include "workflows/shop_worker_texts.h"

namespace qinghe::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Tomorrow at `hour`:`minute`, local time: later than any turn the test's timer counted.
std::chrono::system_clock::time_point Tomorrow(int hour, int minute) {
  // Adding one day of seconds before overwriting the hour and minute keeps tomorrow's date while
  // choosing its time of day.
  const std::time_t now = std::time(nullptr) + 24 * 3600;
  std::tm local{};
  localtime_r(&now, &local);
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = 0;
  // A tm_isdst of -1 lets mktime work out daylight saving for the new time instead of reusing the
  // flag of the current moment.
  local.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

int LogCount(const MainWindow& window, const QString& line) {
  // Counts every occurrence of the text anywhere in the log, so a line logged twice gives 2.
  return static_cast<int>(window.LogBox()->toPlainText().count(line));
}

class EverydayMenuTest : public ExtrasFixture {
 protected:
  void MakeMenuWindow() {
    ExtrasHooks hooks;
    // With no worker reported busy, the timer's turns reach start_update and are counted in
    // updates_.
    hooks.any_worker_running = [] { return false; };
    hooks.start_update = [this] { ++updates_; };
    hooks.import_shops = [this](std::vector<std::string> entries, fs::path not_found) {
      imported_ = std::move(entries);
      not_found_file_ = std::move(not_found);
    };
    MakeWindow(std::move(hooks));
    menu_ = extras_.everyday;
    ASSERT_NE(menu_, nullptr);
    // The stored choices are read off the UI thread once events run.
    ASSERT_TRUE(SpinUntil([&] {
      return menu_->DailyBackupAction()->isEnabled() && extras_.auto_update_box->isEnabled();
    }));
  }

  EverydayMenu* menu_ = nullptr;
  int updates_ = 0;
  std::vector<std::string> imported_;
  fs::path not_found_file_;
};

TEST_F(EverydayMenuTest, TheScheduleIsKeptAppliedAndHonouredByTheTimer) {
  MakeMenuWindow();
  EXPECT_EQ(menu_->Button()->text(), QStringLiteral("计划与备份"));
  EXPECT_EQ(menu_->Button()->parentWidget(), window_->MonitorControlRow());
  EXPECT_EQ(menu_->ImportAction()->text(), QStringLiteral("导入店铺"));
  EXPECT_EQ(menu_->BackupAction()->text(), QStringLiteral("备份数据"));

  // The interval is stored in minutes ("60"), and the hours "8-23" are stored in the padded form
  // "08:00-23:00".
  menu_->ApplySchedule(60min, ParseActiveHours("8-23"));
  ASSERT_TRUE(WritesDone());
  EXPECT_EQ(db_.ReadSetting(kCheckIntervalSettingKey), "60");
  EXPECT_EQ(db_.ReadSetting(kActiveHoursSettingKey), "08:00-23:00");

  // The next start applies the stored schedule.
  MakeMenuWindow();
  AutoUpdateTimer& timer = *extras_.auto_update;
  EXPECT_EQ(timer.Interval(), 60min);
  EXPECT_EQ(timer.Hours(), ParseActiveHours("8-23"));

  // Switched on now; the clock says tomorrow night, then tomorrow morning.
  extras_.auto_update_box->click();
  const QString outside =
      QString::fromUtf8(kOutsideActiveHoursLog.data(), kOutsideActiveHoursLog.size()) +
      QStringLiteral("08:00-23:00");
  // 03:00, 05:00 and 07:59 are all before the 08:00 start, so no poll runs a turn. The waiting
  // message is expected once across all three polls.
  for (const auto at : {Tomorrow(3, 0), Tomorrow(5, 0), Tomorrow(7, 59)}) {
    EXPECT_FALSE(timer.Poll(at));
  }
  EXPECT_EQ(updates_, 0) << "no turn outside the active hours";
  EXPECT_EQ(LogCount(*window_, outside), 1) << "the wait is said once";
  // 08:00 is the first poll inside the hours, so it runs a turn. 08:30 is only 30 minutes later,
  // under the 60-minute interval. 11:30 comes 210 minutes after 08:00, yet it gives one turn. That
  // makes updates_ 2.
  EXPECT_TRUE(timer.Poll(Tomorrow(8, 0)));
  EXPECT_FALSE(timer.Poll(Tomorrow(8, 30)));
  EXPECT_TRUE(timer.Poll(Tomorrow(11, 30))) << "after three hours asleep: one turn";
  EXPECT_FALSE(timer.Poll(Tomorrow(11, 31)));
  EXPECT_EQ(updates_, 2);

  // No limit: the empty text is kept, and the timer runs around the clock.
  menu_->ApplySchedule(30min, std::nullopt);
  ASSERT_TRUE(WritesDone());
  // No active-hours limit is stored as an empty setting.
  EXPECT_EQ(db_.ReadSetting(kActiveHoursSettingKey), "");
  EXPECT_EQ(timer.Hours(), std::nullopt);
}

TEST(CheckScheduleDialogTest, TheControlsGiveTheChosenSchedule) {
  CheckScheduleDialog dialog(30min, std::nullopt);
  EXPECT_EQ(dialog.Interval(), 30min);
  EXPECT_EQ(dialog.Hours(), std::nullopt);
  struct Case {
    std::chrono::minutes interval;
    std::optional<ActiveHours> hours;
    std::chrono::minutes shown;
  };
  // 45 minutes is shown as 60, and Interval reads back the shown value. "22-6" crosses midnight,
  // and it still round-trips unchanged.
  for (const Case& c : std::vector<Case>{{10min, ParseActiveHours("8-23"), 10min},
                                         {45min, ParseActiveHours("22-6"), 60min},
                                         {1440min, ParseActiveHours("0-24"), 1440min},
                                         {120min, ParseActiveHours("9-24"), 120min}}) {
    dialog.Choose(c.interval, c.hours);
    EXPECT_EQ(dialog.Interval(), c.shown);
    EXPECT_EQ(dialog.Hours(), c.hours);
  }
}

TEST_F(EverydayMenuTest, BackupsManualAndDaily) {
  // Gives the store a row, so the backup copies a store that is not empty.
  ASSERT_TRUE(db_.Db().Execute("insert into dpjk_dp(name, id) values('甲店', '1')"));
  MakeMenuWindow();
  QSignalSpy finished(menu_, &EverydayMenu::backupFinished);

  const QString target = QString::fromStdString(Path("copy.db").string());
  menu_->BackupTo(target);
  ASSERT_TRUE(SpinUntil([&] { return finished.size() == 1; }, 10000));
  EXPECT_TRUE(finished[0][0].toBool());
  EXPECT_TRUE(CheckStoreFile(Path("copy.db")).ok);
  EXPECT_EQ(LogCount(*window_, QStringLiteral("数据备份完成：") + target), 1);

  // A folder that is not there: the reason is logged and shown, nothing is written.
  window_->Messages().QueueAnswer(MessageAnswer::kOk);
  menu_->BackupTo(QString::fromStdString(Path("no-such-folder/copy.db").string()));
  ASSERT_TRUE(SpinUntil([&] { return finished.size() == 2; }, 10000));
  EXPECT_FALSE(finished[1][0].toBool());
  EXPECT_EQ(LogCount(*window_, QStringLiteral("数据备份失败：")), 1);
  EXPECT_FALSE(fs::exists(Path("no-such-folder")));

  // 每日自动备份: switched on, the day's backup is taken at once and only once.
  menu_->DailyBackupAction()->trigger();
  ASSERT_TRUE(WritesDone());
  EXPECT_EQ(db_.ReadSetting(kAutoBackupSettingKey), "1");
  ASSERT_TRUE(SpinUntil([&] { return finished.size() == 3; }, 10000));
  // A second check on the same day must not start another backup. The 200 ms wait gives any stray
  // backup time to emit backupFinished.
  menu_->RunDailyBackupIfDue();
  QTest::qWait(200);
  EXPECT_EQ(finished.size(), 3);
  int backups = 0;
  // The daily folder is derived from the store's own path, and it must hold exactly one valid
  // copy.
  for (const auto& entry : fs::directory_iterator(DailyBackupFolder(Path("sj.db")))) {
    EXPECT_TRUE(CheckStoreFile(entry.path()).ok);
    ++backups;
  }
  EXPECT_EQ(backups, 1);
}

TEST_F(EverydayMenuTest, AListGoesToTheImportAndABadFileIsRefusedWithItsName) {
  MakeMenuWindow();
  QSignalSpy read(menu_, &EverydayMenu::listRead);
  const fs::path list = Path("清单.csv");
  // The header row is dropped, the blank line is skipped, and the repeated 甲店 is kept once. The
  // list of names not found is placed beside the source file, as 清单-未找到.txt.
  std::ofstream(list, std::ios::binary) << "店铺名称\n甲店\n\n乙店\n甲店\n";
  menu_->ImportFile(QString::fromStdString(list.string()));
  ASSERT_TRUE(SpinUntil([&] { return read.size() == 1; }, 10000));
  EXPECT_EQ(imported_, (std::vector<std::string>{"甲店", "乙店"}));
  EXPECT_EQ(not_found_file_, Path("清单-未找到.txt"));

  imported_.clear();
  const fs::path bad = Path("清单.xlsx");
  // Plain text under an .xlsx name is not a zip archive. It is refused with kListNotZipText
  // followed by the path, which is logged once and shown, and the import hook is never called.
  std::ofstream(bad, std::ios::binary) << "甲店\n";
  window_->Messages().QueueAnswer(MessageAnswer::kOk);
  menu_->ImportFile(QString::fromStdString(bad.string()));
  ASSERT_TRUE(SpinUntil([&] { return read.size() == 2; }, 10000));
  const QString problem = QString::fromUtf8(kListNotZipText) + QString::fromStdString(bad.string());
  EXPECT_FALSE(read[1][0].toBool());
  EXPECT_EQ(read[1][1].toString(), problem);
  EXPECT_EQ(LogCount(*window_, problem), 1);
  EXPECT_TRUE(window_->Messages().ShownTexts().contains(problem));
  EXPECT_TRUE(imported_.empty());
}

}  // namespace
}  // namespace qinghe::test
