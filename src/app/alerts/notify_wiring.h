#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "notify/channel_json.h"

class QPushButton;

namespace qinghe {

class LocalDb;
class MainWindow;
class NotifyDispatcher;
class NotifySettingsDialog;
class SecretStore;
class TrayNotifier;

struct NotifyWiringOptions {
  std::string item_page = "https://item.taobao.com";  // the marketplace's item page host
  bool use_keychain = true;  // false: secrets in the file beside sj.db only (tests)
  std::chrono::milliseconds digest_check{60000};
};

// The window's alerts: the "通知设置" button on the monitoring tab and its dialog, the alert
// of every update run the tray notifier follows (manual or timed) that stored items, and the
// daily digest at the chosen hour. Sending happens on the dispatcher's threads; the UI thread
// only hands over the run's first row, and log lines come back queued.
class NotifyCenter : public QObject {
  Q_OBJECT

 public:
  NotifyCenter(MainWindow& window, LocalDb& db, const std::filesystem::path& data_folder,
               NotifyWiringOptions options, QObject* parent = nullptr);
  ~NotifyCenter() override;

  // Loads the channels (once the store is open); the first use loads them too.
  void Load();
  const NotifyConfig& Config();

  // An update run has ended: every channel gets the items new to it (the alert ledger).
  void OnRunEnded(qint64 after_row);
  // Sends today's digest when its hour has come and this program has not tried it today.
  void CheckDigest();

  // Waits until every alert handed over has been sent or has failed, at most `limit`.
  bool WaitIdle(std::chrono::milliseconds limit);

  // Opens the dialog (window-modal, not blocking) and returns it.
  NotifySettingsDialog* OpenSettings();
  QPushButton* SettingsButton() const { return button_; }

 private:
  MainWindow& window_;
  LocalDb& db_;
  NotifyWiringOptions options_;
  std::unique_ptr<SecretStore> secrets_;
  std::unique_ptr<NotifyDispatcher> dispatcher_;
  bool loaded_ = false;
  NotifyConfig config_;
  std::string secrets_problem_;  // why the secrets could not be read; saving is refused then
  std::string digest_tried_day_;
  QTimer digest_timer_;
  QPushButton* button_ = nullptr;
  QPointer<NotifySettingsDialog> dialog_;
};

// Creates the NotifyCenter, owned by the window, and connects it to the tray notifier's runs.
NotifyCenter* InstallNotifications(MainWindow& window, LocalDb& db,
                                   const std::filesystem::path& data_folder, TrayNotifier* runs,
                                   NotifyWiringOptions options = {});

}  // namespace qinghe
