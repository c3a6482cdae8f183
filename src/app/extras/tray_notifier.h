#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "app/background_work.h"
#include "report/new_item_summary.h"

class QSystemTrayIcon;

namespace qinghe {

class LocalDb;
class MainWindow;

// The tray notification of an update run that stored new items: "N 家店铺上新了 M 件宝贝" and
// the busiest shops. Clicking it opens the analysis tab for today and loads it.
//
// A run is followed from the moment it starts (OnUpdateStarted notes where the item table ends)
// until the update worker is seen idle again; the items stored since then are counted in the
// background and, when there are any, shown.
class TrayNotifier : public QObject {
  Q_OBJECT

 public:
  // Shows one notification; the program's shows it at the tray icon. Tests record it instead.
  using ShowFunction = std::function<void(const QString& title, const QString& text)>;

  // `update_running` tells whether the update worker runs. An empty `show` uses the tray icon
  // when the desktop has a tray, and shows nothing otherwise.
  TrayNotifier(MainWindow& window, LocalDb& db, std::function<bool()> update_running,
               ShowFunction show = {}, QObject* parent = nullptr);

  // An update run has just started.
  void OnUpdateStarted();
  // The run has ended: counts the items it stored and notifies when there are any. Called by
  // the watch; public for tests.
  void OnUpdateEnded();

  // Opens the analysis tab for today (all shops, today 00:00 to now) and loads it: the action
  // of a click on the notification.
  void OpenTodaysArrivals();

  // Shows a notice of an unattended run (a message it would otherwise have put in a box, or a
  // security check waiting for the user). A click on it calls `on_click` when given, else
  // brings the window forward.
  void ShowNotice(const QString& text, std::function<void()> on_click = {});
  // What a click on the last notification does (also the test's click).
  void ClickLastNotification();

  bool IsFollowingRun() const { return after_row_.has_value(); }
  // The last notification text; empty before the first.
  const QString& LastText() const { return last_text_; }
  QSystemTrayIcon* TrayIcon() const { return tray_; }

 signals:
  // A notification was shown (after the count of a finished run, or a notice).
  void notified(const QString& text);
  // A finished run was counted (with or without new items).
  void runCounted(qint64 new_items);
  // A followed run has ended; it began after row `after_row` of dpjk_cp (the alerts read the
  // items stored since).
  void runEnded(qint64 after_row);

 private:
  void Notify(const NewItemSummary& summary);

  MainWindow& window_;
  LocalDb& db_;
  std::function<bool()> update_running_;
  ShowFunction show_;
  QSystemTrayIcon* tray_ = nullptr;
  QTimer watch_;
  std::optional<qint64> after_row_;  // the last item row before the followed run
  QString last_text_;
  std::function<void()> click_action_;  // the last notification's click
  BackgroundWork count_{this};          // counts the items of a finished run; waited for when going
};

}  // namespace qinghe
