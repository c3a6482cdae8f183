#include "app/login/window_verification_gate.h"

#include <QMetaObject>
#include <utility>

#include "app/login/login_browser.h"
#include "app/login/verification_window.h"

namespace qinghe {

WindowVerificationGate::WindowVerificationGate(Session& session, Endpoints endpoints,
                                               BrowserFactory make_browser, QObject* parent)
    : QObject(parent),
      session_(session),
      endpoints_(std::move(endpoints)),
      make_browser_(std::move(make_browser)) {}

WindowVerificationGate::~WindowVerificationGate() {
  delete window_.data();
  // Waiters still here are let go as not passed; their stop comes with the program's exit.
  Finish(false);
}

bool WindowVerificationGate::AwaitPassed(std::string_view address, bool unattended,
                                         const std::stop_token& stop) {
  std::unique_lock lock(mutex_);
  if (!in_progress_) {
    in_progress_ = true;
    QMetaObject::invokeMethod(
        this,
        [this, text = QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size())),
         unattended] { Begin(text, unattended); },
        Qt::QueuedConnection);
  }
  const std::uint64_t waiting_for = finished_checks_;
  ++waiters_;
  // Returns early, with the predicate false, once the stop is requested.
  const bool finished = changed_.wait(lock, stop, [&] { return finished_checks_ != waiting_for; });
  --waiters_;
  if (finished) return last_passed_;
  // The last waiter was stopped before the window opened (an announced check): the check is
  // dropped, so the next one is announced anew. An open window stays for the user to close.
  if (waiters_ == 0) {
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (window_ != nullptr) return;
          const std::scoped_lock relock(mutex_);
          if (waiters_ == 0) in_progress_ = false;
        },
        Qt::QueuedConnection);
  }
  return false;
}

void WindowVerificationGate::Begin(const QString& address, bool unattended) {
  address_ = address;
  if (window_ != nullptr) {
    window_->raise();
    window_->activateWindow();
    return;
  }
  if (unattended && announce_) {
    announce_(QString::fromUtf8(kVerificationNoticeText.data(),
                                static_cast<qsizetype>(kVerificationNoticeText.size())),
              [this] { OpenWindow(); });
    emit checkAnnounced(QString::fromUtf8(kVerificationNoticeText.data(),
                                          static_cast<qsizetype>(kVerificationNoticeText.size())));
    return;
  }
  OpenWindow();
}

void WindowVerificationGate::OpenWindow() {
  if (window_ != nullptr) {
    window_->raise();
    window_->activateWindow();
    return;
  }
  {
    const std::scoped_lock lock(mutex_);
    if (!in_progress_) return;  // nobody waits any more
  }
  window_ = new VerificationWindow(make_browser_(), session_, endpoints_, QUrl(address_));
  window_->setAttribute(Qt::WA_DeleteOnClose);
  connect(window_, &QDialog::finished, this,
          [this](int result) { Finish(result == QDialog::Accepted); });
  window_->show();
  window_->raise();
  window_->activateWindow();
  emit windowOpened();
}

void WindowVerificationGate::Finish(bool passed) {
  if (window_ != nullptr) {
    // accept() and reject() only hide a dialog; the window closes with its check.
    window_->disconnect(this);
    window_->close();
    window_ = nullptr;
  }
  const std::scoped_lock lock(mutex_);
  in_progress_ = false;
  last_passed_ = passed;
  ++finished_checks_;
  changed_.notify_all();
}

}  // namespace qinghe
