#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/background_work.h"
#include "notify/channel_json.h"
#include "store/store_types.h"

class QPushButton;

namespace qinghe {

class Store;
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
// only hands over the run's first row, and log lines come back queued. The stored channels and
// the dialog's shops are read off the UI thread (on a database server they are network round
// trips): what needs the channels waits for them, and the button stays disabled until the
// dialog has what it shows.
class NotifyCenter : public QObject {
  Q_OBJECT

 public:
  NotifyCenter(MainWindow& window, Store& db, const std::filesystem::path& data_folder,
               NotifyWiringOptions options, QObject* parent = nullptr);
  ~NotifyCenter() override;

  // Starts loading the channels (once the store is open); the first use loads them too.
  void Load();
  // Whether the channels have been loaded, and what they are (none before).
  bool Loaded() const { return loaded_; }
  const NotifyConfig& Config() const { return config_; }

  // An update run has ended: every channel gets the items new to it (the alert ledger).
  void OnRunEnded(qint64 after_row);
  // Sends today's digest when its hour has come and this program has not tried it today.
  void CheckDigest();

  // Waits until every alert handed over has been sent or has failed, at most `limit`.
  bool WaitIdle(std::chrono::milliseconds limit);

  // Reads what the dialog shows and then opens it (window-modal, not blocking): settingsOpened.
  // An open dialog is brought forward instead.
  void OpenSettings();
  QPushButton* SettingsButton() const { return button_; }

 signals:
  void settingsOpened(NotifySettingsDialog* dialog);

 private:
  // Runs `then` once the channels are loaded (at once when they are, or when there is no store
  // to load them from).
  void WhenLoaded(std::function<void()> then);
  void OnStoredConfig(NotifyConfig config);
  void ShowDialog(const std::optional<std::vector<ShopRecord>>& shops);

  MainWindow& window_;
  Store& db_;
  NotifyWiringOptions options_;
  std::unique_ptr<SecretStore> secrets_;
  std::unique_ptr<NotifyDispatcher> dispatcher_;
  bool loaded_ = false;
  bool loading_ = false;
  std::vector<std::function<void()>> waiting_;  // run once the channels are loaded
  bool preparing_ = false;                      // the dialog's shops are being read
  NotifyConfig config_;
  std::string secrets_problem_;  // why the secrets could not be read; saving is refused then
  std::string digest_tried_day_;
  QTimer digest_timer_;
  QPushButton* button_ = nullptr;
  QPointer<NotifySettingsDialog> dialog_;
  BackgroundWork reads_{this};  // the store reads; joined first when the centre goes
};

// Creates the NotifyCenter, owned by the window, and connects it to the tray notifier's runs.
NotifyCenter* InstallNotifications(MainWindow& window, Store& db,
                                   const std::filesystem::path& data_folder, TrayNotifier* runs,
                                   NotifyWiringOptions options = {});

}  // namespace qinghe
