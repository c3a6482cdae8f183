/*
 * Builds the toolbar menu button and wires its four items to their handlers. Import and backup
 * first pick a path, through the hooks when set or else through a file dialog. They then do the
 * file work in work_ and report through the log, message boxes and signals. The stored schedule
 * and daily-backup choice are read asynchronously after a zero-delay single shot, and those two
 * items stay disabled until the values arrive. Changes are written through the window's
 * StoreWriter. An hourly timer, the toggle and the load all call RunDailyBackupIfDue, which does
 * nothing once the day's backup exists.
 */
#include "app/extras/everyday_menu.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QToolButton>

#include "app/extras/auto_update_timer.h"
#include "app/extras/check_schedule_dialog.h"
#include "app/main_window.h"
#include "app/store_writer.h"
#include "base/clock.h"
#include "base/date_time.h"
#include "data/shop_list_file.h"
#include "store/daily_backup.h"
#include "store/settings_store.h"
#include "store/store.h"
#include "store/store_backup.h"
#include "workflows/import_shops_worker.h"

namespace qinghe {

namespace {

// The interval of the daily-backup timer; one hour becomes 3,600,000 ms.
constexpr std::chrono::hours kDailyBackupLook{1};

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// Goes through UTF-16 so that non-ASCII characters in the chosen path are kept without a narrow
// local encoding.
std::filesystem::path PathOf(const QString& path) {
  return std::filesystem::path(path.toStdU16String());
}

}  // namespace

EverydayMenu::EverydayMenu(MainWindow& window, Store& db, AutoUpdateTimer& timer,
                           EverydayMenuHooks hooks)
    : QObject(&window), window_(window), db_(db), timer_(timer), hooks_(std::move(hooks)) {
  button_ = new QToolButton();
  button_->setObjectName(QString::fromUtf8(kEverydayMenuCaption));
  button_->setText(QString::fromUtf8(kEverydayMenuCaption));
  button_->setPopupMode(QToolButton::InstantPopup);
  // The menu is a child of the button and is deleted with it.
  auto* menu = new QMenu(button_);
  import_ = menu->addAction(QString::fromUtf8(kImportShopsCaption));
  import_->setObjectName(QString::fromUtf8(kImportShopsCaption));
  backup_ = menu->addAction(QString::fromUtf8(kBackupCaption));
  backup_->setObjectName(QString::fromUtf8(kBackupCaption));
  menu->addSeparator();
  schedule_ = menu->addAction(QString::fromUtf8(kScheduleCaption));
  schedule_->setObjectName(QString::fromUtf8(kScheduleCaption));
  daily_backup_ = menu->addAction(QString::fromUtf8(kDailyBackupCaption));
  daily_backup_->setObjectName(QString::fromUtf8(kDailyBackupCaption));
  // Checkable, so toggled carries the on/off state that is written to the store.
  daily_backup_->setCheckable(true);
  button_->setMenu(menu);
  window_.AddMonitorControl(button_);

  connect(import_, &QAction::triggered, this, &EverydayMenu::ChooseAndImport);
  connect(backup_, &QAction::triggered, this, &EverydayMenu::ChooseAndBackUp);
  connect(schedule_, &QAction::triggered, this, &EverydayMenu::EditSchedule);
  // Each toggle stores "1" or "0". Turning it on also takes the day's backup at once, instead of
  // waiting up to an hour for the timer. LoadStoredChoices blocks this signal when it sets the
  // stored value.
  connect(daily_backup_, &QAction::toggled, this, [this](bool on) {
    StoreWriter::Of(window_).Write(
        [&db = db_, on] { db.WriteSetting(kAutoBackupSettingKey, on ? "1" : "0"); });
    if (on) RunDailyBackupIfDue();
  });
  // The timer fires only on the hour after start; the first look happens after the stored choices
  // load.
  daily_timer_.setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(kDailyBackupLook));
  connect(&daily_timer_, &QTimer::timeout, this, &EverydayMenu::RunDailyBackupIfDue);
  daily_timer_.start();
  // The stored choices, once the start-up has opened the store; until they are there the two
  // items cannot be changed (the answer would undo the change).
  schedule_->setEnabled(false);
  daily_backup_->setEnabled(false);
  // A zero-delay single shot runs once control returns to the event loop, after this constructor
  // and the start-up that opens the store.
  QTimer::singleShot(0, this, &EverydayMenu::LoadStoredChoices);
}

void EverydayMenu::LoadStoredChoices() {
  struct StoredChoices {
    StoredCheckSchedule schedule;
    bool daily_backup = false;
  };
  // The first function reads both choices from the store; the second applies the result to the
  // timer and the check item.
  work_.Start(
      [this](const std::stop_token&) {
        return StoredChoices{ReadCheckSchedule(db_), db_.ReadSetting(kAutoBackupSettingKey) == "1"};
      },
      [this](const StoredChoices& stored) {
        CheckSchedule schedule;
        // With no stored interval the timer keeps its current one; a stored value is taken as a
        // count of milliseconds.
        schedule.interval = stored.schedule.interval
                                ? std::chrono::milliseconds(*stored.schedule.interval)
                                : timer_.Interval();
        schedule.active_hours = stored.schedule.active_hours;
        timer_.SetSchedule(schedule);
        {
          // Without the blocker, setChecked would fire toggled, write the value just read back to
          // the store and start a backup early.
          const QSignalBlocker quiet(daily_backup_);  // reading the choice does not write it back
          daily_backup_->setChecked(stored.daily_backup);
        }
        schedule_->setEnabled(true);
        daily_backup_->setEnabled(true);
        // Runs only after the box is set, so a stored "on" takes the day's backup at start-up.
        RunDailyBackupIfDue();
        emit choicesLoaded();
      });
}

void EverydayMenu::ChooseAndImport() {
  // A single filter; Qt's file dialog takes filters joined by ";;".
  const QStringList filters = {QStringLiteral("店铺清单 (*.txt *.csv *.xlsx)")};
  const QString caption = QString::fromUtf8(kImportShopsCaption);
  const QString path = hooks_.choose_open_path
                           ? hooks_.choose_open_path(&window_, caption, filters)
                           : QFileDialog::getOpenFileName(&window_, caption, QString(),
                                                          filters.join(QStringLiteral(";;")));
  // An empty path means the user cancelled; nothing is read.
  if (!path.isEmpty()) ImportFile(path);
}

void EverydayMenu::ImportFile(const QString& path) {
  const std::filesystem::path file = PathOf(path);
  work_.Start([file](const std::stop_token&) { return ReadShopListFile(file); },
              [this, file, path](const ShopListFile& list) {
                QString problem = Q(list.error);
                // A read error takes precedence. A file read without error but with no entries is
                // refused too, with the path appended to the text.
                if (problem.isEmpty() && list.entries.empty()) {
                  problem = QString::fromUtf8(kEmptyListText) + path;
                }
                if (!problem.isEmpty()) {
                  window_.WriteLog(problem.toStdString());
                  window_.Messages().Show(problem, MessageKind::kOk);
                  emit listRead(false, problem);
                  return;
                }
                // Without an import hook the list is still reported as read successfully.
                if (hooks_.import_shops) hooks_.import_shops(list.entries, NotFoundFileOf(file));
                emit listRead(true, path);
              });
}

void EverydayMenu::ChooseAndBackUp() {
  // The suggestion sits beside the open store file and is stamped with the current date and time
  // as yyyyMMdd-HHmm.
  const QString suggested =
      QDir(QString::fromStdString(OpenStorePath(db_).parent_path().string()))
          .filePath(QStringLiteral("sj-备份-%1.db")
                        .arg(Q(FormatDateTime(SystemClock().Now(), "yyyyMMdd-", "HHmm"))));
  const QStringList filters = {QStringLiteral("SQLite 数据库 (*.db)")};
  const QString caption = QString::fromUtf8(kBackupCaption);
  const QString path = hooks_.choose_save_path
                           ? hooks_.choose_save_path(&window_, caption, suggested, filters)
                           : QFileDialog::getSaveFileName(&window_, caption, suggested,
                                                          filters.join(QStringLiteral(";;")));
  if (!path.isEmpty()) BackupTo(path);
}

void EverydayMenu::BackupTo(const QString& path) {
  const std::filesystem::path target = PathOf(path);
  work_.Start(
      [this, target](const std::stop_token& stop) { return BackupStore(db_, target, stop); },
      [this, path](const StoreFileResult& result) {
        const QString text = result.ok ? QString::fromUtf8(kBackupDoneText) + path
                                       : QString::fromUtf8(kBackupFailedText) + Q(result.reason);
        window_.WriteLog(text.toStdString());
        // Success is only logged, while a failure also opens a box; the signal carries the path on
        // success and the reason otherwise.
        if (!result.ok) window_.Messages().Show(text, MessageKind::kOk);
        emit backupFinished(result.ok, result.ok ? path : Q(result.reason));
      });
}

void EverydayMenu::EditSchedule() {
  // The timer's interval, in milliseconds, is truncated to whole minutes for the dialog.
  CheckScheduleDialog dialog(std::chrono::duration_cast<std::chrono::minutes>(timer_.Interval()),
                             timer_.Hours(), &window_);
  // exec is modal; on cancel nothing is stored or applied.
  if (dialog.exec() == QDialog::Accepted) ApplySchedule(dialog.Interval(), dialog.Hours());
}

void EverydayMenu::ApplySchedule(std::chrono::minutes interval,
                                 const std::optional<ActiveHours>& hours) {
  // The store write is handed to StoreWriter, while the timer takes the new schedule immediately.
  StoreWriter::Of(window_).Write(
      [&db = db_, interval, hours] { WriteCheckSchedule(db, interval, hours); });
  // Minutes become milliseconds, e.g. 30 becomes 1,800,000.
  timer_.SetSchedule({std::chrono::milliseconds(interval), hours});
}

void EverydayMenu::RunDailyBackupIfDue() {
  // Returns when the item is unticked or the store has no local file to copy.
  if (!daily_backup_->isChecked() || db_.LocalFile() == nullptr) return;
  // The date is the key for the day's backup; TakeDailyBackup yields no result when that day's
  // backup is already there.
  const std::string today = FormatDateTime(SystemClock().Now(), "yyyy-MM-dd", "");
  work_.Start([this, today](const std::stop_token&) { return TakeDailyBackup(db_, today); },
              [this](const std::optional<StoreFileResult>& result) {
                if (!result) return;  // the day's backup is there already
                // On success the text names the backup folder beside the store; either way it is
                // only logged and signalled, and no box opens.
                const QString text = result->ok
                                         ? QString::fromUtf8(kDailyBackupDoneText) +
                                               Q(DailyBackupFolder(OpenStorePath(db_)).string())
                                         : QString::fromUtf8(kBackupFailedText) + Q(result->reason);
                window_.WriteLog(text.toStdString());
                emit backupFinished(result->ok, text);
              });
}

}  // namespace qinghe
