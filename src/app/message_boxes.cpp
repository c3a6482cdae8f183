/*
 * Shows modal message boxes and turns the button clicked into a MessageAnswer. Show first records
 * the text and kind. It then either returns the next queued answer without a box, returns the
 * dismissed answer when the stop is already requested, or runs the box modally. While the box
 * runs, a stop callback and the open_ list let a worker's stop or CloseOpenBoxes end it early.
 * Both early endings report the dismissed answer.
 */
#include "app/message_boxes.h"

#include <QMessageBox>
#include <QMetaObject>
#include <QWidget>

namespace qinghe {
namespace {

// A closed box counts as No for a question, so a stop never agrees to anything, and as OK for
// every other kind.
MessageAnswer DismissedAnswer(MessageKind kind) {
  return kind == MessageKind::kYesNo ? MessageAnswer::kNo : MessageAnswer::kOk;
}

}  // namespace

MessageBoxes::MessageBoxes(QWidget* parent) : parent_(parent) {}

MessageAnswer MessageBoxes::Show(const QString& text, MessageKind kind,
                                 const std::stop_token& stop) {
  // Recorded before the queue is consulted, so ShownTexts and LastKind see every request, whether
  // a queued answer or a real box answers it.
  shown_.append(text);
  last_kind_ = kind;
  if (!queued_.empty()) {
    const MessageAnswer answer = queued_.front();
    queued_.pop_front();
    return answer;
  }
  // A worker that is already stopped gets the dismissed answer without a box appearing at all.
  if (stop.stop_requested()) return DismissedAnswer(kind);

  QMessageBox box(parent_);
  box.setWindowTitle(
      QString::fromUtf8(kMessageCaption.data(), static_cast<qsizetype>(kMessageCaption.size())));
  box.setText(text);
  switch (kind) {
    case MessageKind::kOk:
      box.setIcon(QMessageBox::NoIcon);
      box.setStandardButtons(QMessageBox::Ok);
      break;
    case MessageKind::kOkExclamation:
      box.setIcon(QMessageBox::Warning);
      box.setStandardButtons(QMessageBox::Ok);
      break;
    case MessageKind::kYesNo:
      box.setIcon(QMessageBox::NoIcon);
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.setDefaultButton(QMessageBox::Yes);
      box.setEscapeButton(QMessageBox::No);
      break;
  }

  // The QPointer turns null once the box on this stack frame is destroyed, so a late close from
  // the stop callback or from CloseOpenBoxes touches nothing.
  QPointer<QMessageBox> guard(&box);
  open_.append(guard);
  bool dismissed_by_stop = false;
  // A stop of the worker that asked closes its box. The callback may run on any thread, so the
  // close itself is queued to the UI thread, where the box lives.
  std::stop_callback on_stop(stop, [guard, &dismissed_by_stop, context = parent_] {
    QMetaObject::invokeMethod(
        context,
        [guard, &dismissed_by_stop] {
          if (guard) {
            dismissed_by_stop = true;
            guard->done(QMessageBox::Cancel);
          }
        },
        Qt::QueuedConnection);
  });
  // Runs a nested event loop until a button or done(Cancel) ends it; the close queued by the stop
  // callback is handled inside this loop.
  const int result = box.exec();
  open_.removeAll(guard);

  // No box offers a Cancel button, so Cancel only comes from done(Cancel); both closing paths give
  // the dismissed answer, e.g. a question closed by a stop returns kNo.
  if (dismissed_by_stop || result == QMessageBox::Cancel) return DismissedAnswer(kind);
  if (kind == MessageKind::kYesNo) {
    return result == QMessageBox::Yes ? MessageAnswer::kYes : MessageAnswer::kNo;
  }
  return MessageAnswer::kOk;
}

void MessageBoxes::CloseOpenBoxes() {
  // Each box still open ends with Cancel, so its pending Show returns the dismissed answer.
  for (const QPointer<QMessageBox>& box : open_) {
    if (box) box->done(QMessageBox::Cancel);
  }
}

}  // namespace qinghe
