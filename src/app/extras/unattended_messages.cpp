/*
 * Turns message-box worker events into a log line, an optional tray notice and a signal, all run
 * later on this object's thread; other events are ignored.
 */
#include "app/extras/unattended_messages.h"

#include <QMetaObject>
#include <QString>
#include <string>
#include <variant>

#include "app/extras/tray_notifier.h"
#include "app/main_window.h"

namespace qinghe {

UnattendedMessages::UnattendedMessages(MainWindow& window, TrayNotifier* notifier, QObject* parent)
    : QObject(parent), window_(window), notifier_(notifier) {}

void UnattendedMessages::OnEvent(const WorkerEvent& event) {
  const auto* box = std::get_if<MessageBox>(&event);
  if (box == nullptr) return;
  const QString message = QString::fromStdString(box->text);
  // The text is copied into the lambda by value, so the event may be gone by the time it runs.
  QMetaObject::invokeMethod(
      this,
      [this, message] {
        window_.WriteLog(std::string(kMessageCaption) + message.toStdString());
        if (notifier_ != nullptr) notifier_->ShowNotice(message);
        emit messageNoted(message);
      },
      Qt::QueuedConnection);
}

}  // namespace qinghe
