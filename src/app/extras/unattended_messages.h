#pragma once

#include <QObject>
#include <QPointer>
#include <string_view>

#include "ports/worker_events.h"

namespace qinghe {

class MainWindow;
class TrayNotifier;

// Where the boxes of runs nobody watches go (the timed update): a message that a user-started
// run shows in a box goes into the log and, when there is a tray, into a tray notification;
// nothing waits for a click. A question keeps its answer "no", so an unattended run never goes
// on because of a default "yes". Other events are not its business. Called on worker threads;
// the window work is posted to the UI thread and not waited for.
class UnattendedMessages : public QObject, public WorkerObserver {
  Q_OBJECT

 public:
  UnattendedMessages(MainWindow& window, TrayNotifier* notifier, QObject* parent = nullptr);

  void OnEvent(const WorkerEvent& event) override;
  // UI thread: where the notices go from now on (the tray notifier is made after the port).
  void SetNotifier(TrayNotifier* notifier) { notifier_ = notifier; }

 signals:
  // A message arrived (UI thread): for tests and for anyone who follows the unattended runs.
  void messageNoted(const QString& text);

 private:
  MainWindow& window_;
  QPointer<TrayNotifier> notifier_;
};

}  // namespace qinghe
