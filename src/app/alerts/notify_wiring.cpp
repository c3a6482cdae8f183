#include "app/alerts/notify_wiring.h"

#include <QDateTime>
#include <QPushButton>

#include "app/alerts/keychain_secret_store.h"
#include "app/alerts/notify_settings_dialog.h"
#include "app/colour_button.h"
#include "app/extras/tray_notifier.h"
#include "app/main_window.h"
#include "notify/notify_dispatcher.h"
#include "notify/notify_settings.h"
#include "store/store.h"

namespace qinghe {

NotifyCenter::NotifyCenter(MainWindow& window, Store& db, const std::filesystem::path& data_folder,
                           NotifyWiringOptions options, QObject* parent)
    : QObject(parent), window_(window), db_(db), options_(std::move(options)) {
  const std::filesystem::path secret_file = data_folder / kSecretFileName;
  if (options_.use_keychain) {
    secrets_ = std::make_unique<KeychainSecretStore>(secret_file);
  } else {
    secrets_ = std::make_unique<FileSecretStore>(secret_file, [this](const std::string& line) {
      QMetaObject::invokeMethod(
          this, [this, line] { window_.WriteLog(line); }, Qt::QueuedConnection);
    });
  }
  // Log lines arrive on sender threads; they are queued to this object (the window's child),
  // never waited for, so a sender never blocks on the UI thread, which may be joining it at
  // exit. The destructor joins the senders while this object is whole; a line still queued
  // then is dropped with it.
  dispatcher_ = std::make_unique<NotifyDispatcher>(&db_, [this](const std::string& line) {
    QMetaObject::invokeMethod(
        this, [this, line] { window_.WriteLog(line); }, Qt::QueuedConnection);
  });

  button_ = new QPushButton(QStringLiteral("通知设置"));
  button_->setObjectName(QStringLiteral("通知设置按钮"));
  button_->setToolTip(QStringLiteral("把上新提醒发到企业微信、钉钉、飞书、Webhook 或电子邮件"));
  window_.AddMonitorControl(button_);
  connect(button_, &QPushButton::clicked, this, [this] { OpenSettings(); });

  digest_timer_.setInterval(static_cast<int>(options_.digest_check.count()));
  connect(&digest_timer_, &QTimer::timeout, this, &NotifyCenter::CheckDigest);
  digest_timer_.start();
}

NotifyCenter::~NotifyCenter() {
  dispatcher_.reset();  // stops and joins the senders before the rest goes
}

void NotifyCenter::Load() {
  WhenLoaded([] {});
}

void NotifyCenter::WhenLoaded(std::function<void()> then) {
  if (loaded_ || !db_.IsOpen()) {
    then();
    return;
  }
  waiting_.push_back(std::move(then));
  if (loading_) return;
  loading_ = true;
  reads_.Start([&db = db_](const std::stop_token&) { return StoredNotifyConfig(db); },
               [this](NotifyConfig config) { OnStoredConfig(std::move(config)); });
}

void NotifyCenter::OnStoredConfig(NotifyConfig config) {
  loading_ = false;
  // The secrets come from the keychain or the file beside sj.db, not from the store.
  std::string problem;
  FillNotifySecrets(config, *secrets_, &problem);
  config_ = std::move(config);
  loaded_ = true;
  secrets_problem_ = problem;
  if (!problem.empty()) {
    // Without their addresses the channels cannot send; nothing is sent until it is mended.
    window_.WriteLog("通知：" + problem);
    config_.channels.clear();
  } else {
    // Channels saved by an earlier version are new to the alert ledger: they start at the
    // current end of the items, on the sender's thread (a store write).
    dispatcher_->Submit(StartChannelsJob(config_.channels));
  }
  std::vector<std::function<void()>> waiting = std::move(waiting_);
  waiting_.clear();
  for (const std::function<void()>& then : waiting) then();
}

void NotifyCenter::OnRunEnded(qint64 /*after_row*/) {
  // Whatever is new to each channel goes out, whoever stored it; the ledger is read on the
  // dispatcher's thread, not here.
  WhenLoaded([this] {
    const std::vector<ChannelConfig> channels = config_.channels;
    if (channels.empty()) return;
    dispatcher_->Submit(NewItemsJob(channels, options_.item_page));
  });
}

void NotifyCenter::CheckDigest() {
  WhenLoaded([this] {
    const QDateTime now = QDateTime::currentDateTime();
    const std::string today = now.date().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    if (today == digest_tried_day_ || !DigestDue(config_.digest_hour, now.time().hour())) return;
    digest_tried_day_ = today;
    const std::vector<ChannelConfig> channels = config_.channels;
    if (channels.empty()) return;
    dispatcher_->Submit(DigestJob(today, channels, options_.item_page));
  });
}

bool NotifyCenter::WaitIdle(std::chrono::milliseconds limit) {
  return dispatcher_->WaitIdle(limit);
}

void NotifyCenter::OpenSettings() {
  if (dialog_) {
    dialog_->raise();
    dialog_->activateWindow();
    emit settingsOpened(dialog_);
    return;
  }
  if (preparing_) return;
  preparing_ = true;
  button_->setEnabled(false);
  reads_.Start([&db = db_](const std::stop_token&) { return db.ListShops(); },
               [this](const std::optional<std::vector<ShopRecord>>& shops) {
                 WhenLoaded([this, shops] {
                   preparing_ = false;
                   button_->setEnabled(true);
                   ShowDialog(shops);
                 });
               });
}

void NotifyCenter::ShowDialog(const std::optional<std::vector<ShopRecord>>& records) {
  std::vector<NotifySettingsDialog::ShopChoice> shops;
  if (records) {
    for (const ShopRecord& shop : *records) shops.push_back({shop.id, shop.name});
  }
  dialog_ = new NotifySettingsDialog(
      config_, std::move(shops),
      [this](const NotifyConfig& config, std::string* error) {
        if (!secrets_problem_.empty()) {
          // The channels were loaded without their secrets: saving now would store blanks.
          if (error) *error = secrets_problem_;
          return false;
        }
        if (!SaveNotifyConfig(db_, *secrets_, config, error)) return false;
        config_ = config;
        loaded_ = true;
        digest_tried_day_.clear();  // a new hour may make today's digest due
        window_.WriteLog("通知设置已保存：" + std::to_string(config.channels.size()) + " 个通道");
        return true;
      },
      &window_);
  dialog_->setAttribute(Qt::WA_DeleteOnClose);
  dialog_->setWindowModality(Qt::WindowModal);
  dialog_->resize(720, 560);
  dialog_->open();
  emit settingsOpened(dialog_);
}

NotifyCenter* InstallNotifications(MainWindow& window, Store& db,
                                   const std::filesystem::path& data_folder, TrayNotifier* runs,
                                   NotifyWiringOptions options) {
  auto* center = new NotifyCenter(window, db, data_folder, std::move(options), &window);
  if (runs) {
    QObject::connect(runs, &TrayNotifier::runEnded, center, &NotifyCenter::OnRunEnded);
  }
  return center;
}

}  // namespace qinghe
