#pragma once

#include <QObject>
#include <QPointer>
#include <string_view>

#include "ports/message_port.h"

namespace qinghe {

class MainWindow;
class TrayNotifier;

// The message port of runs nobody watches (the timed update): a message that a user-started
// run shows in a box goes into the log and, when there is a tray, into a tray notification;
// nothing waits for a click. A question is answered "no", so an unattended run never goes on
// because of a default "yes". Called on worker threads; the window work is posted to the UI
// thread and not waited for.
class UnattendedMessages : public QObject, public MessagePort {
  Q_OBJECT

 public:
  UnattendedMessages(MainWindow& window, TrayNotifier* notifier, QObject* parent = nullptr);

  MessageAnswer ShowMessage(std::string_view text, MessageKind kind) override;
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
