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

class Store;
class MainWindow;

// The tray notification of an update run that stored new items: "N 家店铺上新了 M 件宝贝" and
// the busiest shops. Clicking it opens the analysis tab for today and loads it.
//
// A run is followed from the moment it starts (OnUpdateStarted notes where the item table ends)
// until the update worker is seen idle again; the items stored since then are counted in the
// background and, when there are any, shown. Where the table ends is read off the UI thread too
// (on a database server it is a network round trip): it is asked for as the run starts, while
// the worker makes its first market request, and a run that ends before the answer is counted
// once it is there.
class TrayNotifier : public QObject {
  Q_OBJECT

 public:
  // Shows one notification; the program's shows it at the tray icon. Tests record it instead.
  using ShowFunction = std::function<void(const QString& title, const QString& text)>;

  // `update_running` tells whether the update worker runs. An empty `show` uses the tray icon
  // when the desktop has a tray, and shows nothing otherwise.
  TrayNotifier(MainWindow& window, Store& db, std::function<bool()> update_running,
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

  bool IsFollowingRun() const { return following_; }
  // Whether the followed run's starting row has been read.
  bool KnowsRunStart() const { return after_row_.has_value(); }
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
  // The starting row of the followed run has been read (or could not be, which ends the
  // following: a store that cannot be read has nothing to tell).
  void runStartRead();

 private:
  void Notify(const NewItemSummary& summary);
  // The followed run has ended and its starting row is known: counts its items.
  void CountRun();

  MainWindow& window_;
  Store& db_;
  std::function<bool()> update_running_;
  ShowFunction show_;
  QSystemTrayIcon* tray_ = nullptr;
  QTimer watch_;
  bool following_ = false;           // a run is followed, from its start to its count
  bool ended_ = false;               // the followed run ended before its starting row arrived
  std::optional<qint64> after_row_;  // the last item row before the followed run, once read
  QString last_text_;
  std::function<void()> click_action_;  // the last notification's click
  BackgroundWork start_{this};          // reads where the item table ends as a run starts
  BackgroundWork count_{this};          // counts the items of a finished run; waited for when going
};

}  // namespace qinghe
