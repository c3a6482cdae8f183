/*
 * While it exists, it is the QDesktopServices handler for http and https, and it stores each
 * address opened, in order.
 */
#include "support/gui/address_recorder.h"

#include <QDesktopServices>

namespace qinghe::testing {

AddressRecorder::AddressRecorder() {
  for (const char* scheme : {"http", "https"}) {
    // The slot is named by string, so Open must stay a slot taking a QUrl.
    QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "Open");
  }
}

AddressRecorder::~AddressRecorder() {
  for (const char* scheme : {"http", "https"}) {
    QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
  }
}

QStringList AddressRecorder::OpenedTexts() const {
  QStringList texts;
  for (const QUrl& address : opened) texts.append(address.toString());
  return texts;
}

void AddressRecorder::Open(const QUrl& address) {
  opened.append(address);
}

}  // namespace qinghe::testing
