#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/background_work.h"
#include "app/lists/export_list.h"
#include "workflows/check_schedule.h"

class QAction;
class QToolButton;

namespace qinghe {

class AutoUpdateTimer;
class Store;
class MainWindow;

// Texts of the menu button "计划与备份".
inline constexpr const char* kEverydayMenuCaption = "计划与备份";
inline constexpr const char* kImportShopsCaption = "导入店铺";
inline constexpr const char* kBackupCaption = "备份数据";
inline constexpr const char* kScheduleCaption = "定时设置";
inline constexpr const char* kDailyBackupCaption = "每日自动备份";
inline constexpr const char* kEmptyListText = "文件中没有店铺名称或链接：";
inline constexpr const char* kDailyBackupDoneText = "每日自动备份完成：";

// Chooses a file to open; empty when the user cancels.
using OpenPathChooser =
    std::function<QString(QWidget* parent, const QString& caption, const QStringList& filters)>;

// What the menu needs beyond the window and the store.
struct EverydayMenuHooks {
  // Starts the import of a list's entries (Workflows::ImportShops).
  std::function<void(std::vector<std::string> entries, std::filesystem::path not_found_file)>
      import_shops;
  SavePathChooser choose_save_path;  // empty: a file dialog
  OpenPathChooser choose_open_path;  // empty: a file dialog
};

// The monitoring tab's menu button "计划与备份": "导入店铺" (a .txt/.csv/.xlsx list, added as
// the add button adds), "备份数据" (a checked copy of sj.db while the program runs), "定时设置"
// (interval and active hours of "定时自动更新", kept in qinghe_settings) and the check item
// "每日自动备份" (the day's backup in "backups" beside sj.db, newest seven kept, looked at on
// start-up and every hour). Files are read and copied off the UI thread, and so are the stored
// choices (on a database server a network round trip): "定时设置" and "每日自动备份" are disabled
// until they have arrived, and changes are written through the window's StoreWriter. Owned by
// the window.
class EverydayMenu : public QObject {
  Q_OBJECT

 public:
  EverydayMenu(MainWindow& window, Store& db, AutoUpdateTimer& timer, EverydayMenuHooks hooks);

  QToolButton* Button() const { return button_; }
  QAction* ImportAction() const { return import_; }
  QAction* BackupAction() const { return backup_; }
  QAction* ScheduleAction() const { return schedule_; }
  QAction* DailyBackupAction() const { return daily_backup_; }

  // What the actions do once a path is chosen (tests call them directly).
  void ImportFile(const QString& path);
  void BackupTo(const QString& path);
  // Keeps and applies a schedule ("定时设置" accepted).
  void ApplySchedule(std::chrono::minutes interval, const std::optional<ActiveHours>& hours);
  // Takes the day's backup when "每日自动备份" is on and it is not taken yet.
  void RunDailyBackupIfDue();

 signals:
  // A backup (manual or daily) ended: ok, and the path or the reason.
  void backupFinished(bool ok, const QString& text);
  // A list file was read: its entries went to the import, or it was refused.
  void listRead(bool ok, const QString& text);
  // The stored schedule and "每日自动备份" have been read and applied.
  void choicesLoaded();

 private:
  void ChooseAndImport();
  void ChooseAndBackUp();
  void EditSchedule();
  void LoadStoredChoices();

  MainWindow& window_;
  Store& db_;
  AutoUpdateTimer& timer_;
  EverydayMenuHooks hooks_;
  QToolButton* button_ = nullptr;
  QAction* import_ = nullptr;
  QAction* backup_ = nullptr;
  QAction* schedule_ = nullptr;
  QAction* daily_backup_ = nullptr;
  QTimer daily_timer_;
  BackgroundWork work_{this};
};

}  // namespace qinghe
