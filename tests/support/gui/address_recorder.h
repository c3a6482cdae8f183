#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace qinghe::testing {

// Takes the place of the system's opener of web addresses while it lives: every http and https
// address the program hands to QDesktopServices::openUrl is recorded here instead of opened.
class AddressRecorder : public QObject {
  Q_OBJECT

 public:
  AddressRecorder();
  ~AddressRecorder() override;

  QList<QUrl> opened;
  // The opened addresses as text, in order.
  QStringList OpenedTexts() const;

 public slots:
  void Open(const QUrl& address);
};

}  // namespace qinghe::testing
