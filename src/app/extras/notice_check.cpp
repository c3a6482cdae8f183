/*
 * Runs the update-page and redirect-page checks once in the background and carries out their
 * decisions on the UI thread. Start hands a copy of the options, carrying the work's stop token,
 * to the fetch, so Cancel can interrupt it. Act then walks the two decisions in order and checks
 * cancelled_ again before each step, since a message box can let the program begin closing.
 * StartNoticeChecks supplies the window's message box, URL opening and close as the actions.
 */
#include "app/extras/notice_check.h"

#include <QDesktopServices>
#include <utility>

#include "app/main_window.h"

namespace qinghe {

NoticeChecks::NoticeChecks(NoticeFetchOptions options, Actions actions, QObject* parent)
    : QObject(parent), options_(std::move(options)), actions_(std::move(actions)) {}

void NoticeChecks::Start() {
  // With no origin, or once started, this returns at once, so one object fetches at most once.
  if (options_.origin.empty() || started_) return;
  started_ = true;
  work_.Start(
      [options = options_](const std::stop_token& stop) mutable {
        options.stop = stop;
        return std::array<NoticeDecision, 2>{CheckUpdatePage(options), CheckRedirectPage(options)};
      },
      [this](const std::array<NoticeDecision, 2>& decisions) { Act(decisions); });
}

void NoticeChecks::Act(const std::array<NoticeDecision, 2>& decisions) {
  for (const NoticeDecision& decision : decisions) {
    // Checked before each decision, since an earlier one may have closed the program.
    if (cancelled_) return;
    ActOn(decision);
  }
  if (cancelled_) return;
  finished_ = true;
  emit finished();
}

void NoticeChecks::Cancel() {
  cancelled_ = true;
  work_.Cancel();
}

void NoticeChecks::ActOn(const NoticeDecision& decision) {
  // A decision that does not close the program is ignored entirely, including its message and
  // address.
  if (!decision.close_program) return;
  if (decision.show_message && actions_.show_updated_message) actions_.show_updated_message();
  // The message box runs its own event loop: the program may have begun to close meanwhile.
  if (cancelled_) return;
  if (!decision.open_address.empty() && actions_.open_address) {
    // In StrictMode invalid characters make the URL invalid, so the checks below reject it.
    const QUrl address(QString::fromStdString(decision.open_address), QUrl::StrictMode);
    // The decision holds only http and https addresses; Qt's own parse must agree.
    const QString scheme = address.scheme();
    if (address.isValid() && !address.host().isEmpty() &&
        (scheme == QStringLiteral("http") || scheme == QStringLiteral("https"))) {
      actions_.open_address(address);
    }
  }
  // The program closes even when the address was rejected or no opener is set.
  if (actions_.close_program) actions_.close_program();
}

std::string NoticeOriginFor(const QString& notice_option) {
  // An explicit --notice value wins; otherwise the build's origin is used, which may be empty.
  if (!notice_option.isEmpty()) return NoticeOrigin(notice_option.toStdString());
  return BuildNoticeOrigin();
}

void OpenNoticeAddress(const QUrl& address) {
  QDesktopServices::openUrl(address);
}

NoticeChecks* StartNoticeChecks(MainWindow& window, const QString& notice_option) {
  NoticeFetchOptions options;
  options.origin = NoticeOriginFor(notice_option);
  // With no origin, no object is created and nothing is fetched.
  if (options.origin.empty()) return nullptr;

  NoticeChecks::Actions actions;
  actions.show_updated_message = [&window] {
    window.Messages().Show(
        QString::fromUtf8(kUpdatedMessage.data(), static_cast<qsizetype>(kUpdatedMessage.size())),
        MessageKind::kOk);
  };
  actions.open_address = OpenNoticeAddress;
  // The lambdas capture the window by reference; the checks are its children, so they do not
  // outlive it.
  actions.close_program = [&window] { window.close(); };

  auto* checks = new NoticeChecks(std::move(options), std::move(actions), &window);
  checks->Start();
  return checks;
}

}  // namespace qinghe
