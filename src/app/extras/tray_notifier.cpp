/*
 * Follows one update run at a time and notifies the user of the new items it stored.
 * OnUpdateStarted marks the run as followed, starts a 500 ms watch that polls update_running_, and
 * reads the last item row in start_. Whichever arrives second, the end or that row, calls
 * CountRun. CountRun clears the run's state and counts the items after that row in count_, and
 * Notify shows the result through show_. Notices share last_text_ and click_action_, so a click
 * acts on whichever notification was shown last.
 */
#include "app/extras/tray_notifier.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <cstdint>

#include "app/main_window.h"

namespace qinghe {
namespace {

// How often a followed run is checked for its end.
constexpr int kWatchIntervalMs = 500;
// A tray message stays on screen for 10 seconds.
constexpr int kMessageShownMs = 10000;

// Passes the length explicitly, so a string_view without a terminator converts correctly.
QString Text(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

TrayNotifier::TrayNotifier(MainWindow& window, Store& db, std::function<bool()> update_running,
                           ShowFunction show, QObject* parent)
    : QObject(parent),
      window_(window),
      db_(db),
      update_running_(std::move(update_running)),
      show_(std::move(show)) {
  watch_.setInterval(kWatchIntervalMs);
  // An empty update_running_ counts as idle, so the run ends at the first tick.
  connect(&watch_, &QTimer::timeout, this, [this] {
    if (!update_running_ || !update_running_()) OnUpdateEnded();
  });

  // A given show function takes precedence. Without one and without a tray, show_ stays empty, and
  // Notify and ShowNotice only emit.
  if (!show_ && QSystemTrayIcon::isSystemTrayAvailable()) {
    tray_ = new QSystemTrayIcon(window_.windowIcon(), this);
    tray_->setToolTip(QStringLiteral("青禾店铺上新监控"));
    connect(tray_, &QSystemTrayIcon::messageClicked, this, &TrayNotifier::ClickLastNotification);
    connect(tray_, &QSystemTrayIcon::activated, this, [this] {
      window_.showNormal();
      window_.raise();
      window_.activateWindow();
    });
    tray_->show();
    // Set only after the tray icon exists; the icon is a child of this object.
    show_ = [this](const QString& title, const QString& text) {
      tray_->showMessage(title, text, QSystemTrayIcon::Information, kMessageShownMs);
    };
  }
}

void TrayNotifier::OnUpdateStarted() {
  // A start while a run is followed is ignored, so an overlapping run extends the followed one.
  if (IsFollowingRun()) return;
  following_ = true;
  ended_ = false;
  // Cleared before the asynchronous read, so an early end waits for the new row instead of using
  // an old one.
  after_row_.reset();
  watch_.start();
  start_.Start([&db = db_](const std::stop_token&) { return LastItemRowId(db); },
               [this](const std::optional<std::int64_t>& row) {
                 // When the row cannot be read, following stops and a run that has already ended
                 // is dropped uncounted.
                 if (!row) {
                   // A store that cannot be read has nothing to tell.
                   watch_.stop();
                   following_ = false;
                 } else {
                   after_row_ = *row;
                   // The end came first, so the run is counted as soon as its row arrives.
                   if (ended_) CountRun();
                 }
                 emit runStartRead();
               });
}

void TrayNotifier::OnUpdateEnded() {
  // The watch stops even when no run is followed.
  watch_.stop();
  if (!IsFollowingRun()) return;
  ended_ = true;
  if (after_row_) CountRun();  // otherwise counted when the starting row arrives
}

void TrayNotifier::CountRun() {
  // Both callers ensure after_row_ holds a value.
  const std::int64_t after = *after_row_;
  // The state is reset before emitting, so a handler that starts a new run sees nothing being
  // followed.
  following_ = false;
  ended_ = false;
  after_row_.reset();
  emit runEnded(after);
  // Off the UI thread: a run may have stored many items.
  count_.Start([&db = db_, after](const std::stop_token&) { return SummarizeNewItems(db, after); },
               [this](const std::optional<NewItemSummary>& summary) {
                 // A failed count is reported as zero new items, and no notification is shown.
                 const qint64 items = summary ? summary->items : 0;
                 if (summary && !summary->Empty()) Notify(*summary);
                 emit runCounted(items);
               });
}

void TrayNotifier::Notify(const NewItemSummary& summary) {
  last_text_ = Text(NewItemNotificationText(summary));
  // Replaces any click action left by an earlier notice.
  click_action_ = [this] { OpenTodaysArrivals(); };
  if (show_) show_(Text(kNewItemNotificationTitle), last_text_);
  emit notified(last_text_);
}

void TrayNotifier::ShowNotice(const QString& text, std::function<void()> on_click) {
  last_text_ = text;
  // An empty on_click leaves the click to bring the window forward.
  click_action_ = std::move(on_click);
  if (show_) show_(QStringLiteral("青禾店铺上新监控"), text);
  emit notified(text);
}

void TrayNotifier::ClickLastNotification() {
  if (click_action_) {
    click_action_();
    return;
  }
  window_.showNormal();
  window_.raise();
  window_.activateWindow();
}

void TrayNotifier::OpenTodaysArrivals() {
  const QDateTime now = QDateTime::currentDateTime();
  // The range runs from 00:00 today to now.
  window_.StartDateBox()->setDateTime(QDateTime(now.date(), QTime(0, 0)));
  window_.EndDateBox()->setDateTime(now);
  if (window_.ShopChooser()->count() > 0) window_.ShopChooser()->setCurrentIndex(0);  // 全部
  window_.SelectAnalysisTab();
  window_.showNormal();
  window_.raise();
  window_.activateWindow();
  // Clicked after the dates and shop are set, so the analysis loads for the new range.
  window_.AnalysisButton()->click();
}

}  // namespace qinghe
