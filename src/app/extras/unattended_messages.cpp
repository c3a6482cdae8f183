#include "app/extras/unattended_messages.h"

#include <QMetaObject>
#include <QString>
#include <string>

#include "app/extras/tray_notifier.h"
#include "app/main_window.h"

namespace qinghe {

UnattendedMessages::UnattendedMessages(MainWindow& window, TrayNotifier* notifier, QObject* parent)
    : QObject(parent), window_(window), notifier_(notifier) {}

MessageAnswer UnattendedMessages::ShowMessage(std::string_view text, MessageKind kind) {
  const QString message = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  QMetaObject::invokeMethod(
      this,
      [this, message] {
        window_.WriteLog(std::string(kMessageCaption) + message.toStdString());
        if (notifier_ != nullptr) notifier_->ShowNotice(message);
        emit messageNoted(message);
      },
      Qt::QueuedConnection);
  return kind == MessageKind::kYesNo ? MessageAnswer::kNo : MessageAnswer::kOk;
}

}  // namespace qinghe
