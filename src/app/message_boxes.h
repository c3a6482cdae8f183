#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <deque>
#include <stop_token>

#include "ports/worker_events.h"

class QMessageBox;
class QWidget;

namespace qinghe {

// Shows the program's message boxes (caption "信息：") on the UI thread.
//
// Test seam: answers queued with QueueAnswer are used, in order, instead of showing a box; every
// text asked for is recorded in ShownTexts either way.
class MessageBoxes {
 public:
  explicit MessageBoxes(QWidget* parent);

  // Shows the box modally and returns the answer. When `stop` is requested while the box is
  // open, the box closes as if dismissed: kOk for OK boxes, kNo for questions. UI thread only.
  MessageAnswer Show(const QString& text, MessageKind kind, const std::stop_token& stop = {});

  void QueueAnswer(MessageAnswer answer) { queued_.push_back(answer); }
  int QueuedAnswers() const { return static_cast<int>(queued_.size()); }
  const QStringList& ShownTexts() const { return shown_; }

  // The kind of the last box asked for (test seam).
  MessageKind LastKind() const { return last_kind_; }

  // Closes the boxes open now as if dismissed (used at exit).
  void CloseOpenBoxes();

 private:
  QWidget* parent_;
  std::deque<MessageAnswer> queued_;
  QStringList shown_;
  MessageKind last_kind_ = MessageKind::kOk;
  QList<QPointer<QMessageBox>> open_;
};

}  // namespace qinghe
