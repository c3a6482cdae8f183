#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <array>
#include <functional>

#include "app/background_work.h"
#include "notices/notice_pages.h"

namespace qinghe {

class MainWindow;

// The two start-up notice checks of the window. Both pages are fetched on a thread of their own
// once start-up is done, so the window never waits for the maker's server; when both answers are
// in, their decisions are carried out in order on the UI thread: the update page's message, its
// address, closing the program, then the same for the redirect page.
class NoticeChecks : public QObject {
  Q_OBJECT

 public:
  // What carrying out a decision does; the window's versions are made by StartNoticeChecks.
  struct Actions {
    std::function<void()> show_updated_message;  // "软件已更新"; returns when it was closed
    std::function<void(const QUrl&)> open_address;
    std::function<void()> close_program;
  };

  // Destroying the checks stops pending fetches (within about a second) and drops their answers.
  NoticeChecks(NoticeFetchOptions options, Actions actions, QObject* parent = nullptr);

  // Starts fetching; does nothing when no notice origin is set (finished() is not emitted).
  void Start();
  bool Finished() const { return finished_; }

  // Carries out the decisions of the update page and the redirect page, in that order.
  void Act(const std::array<NoticeDecision, 2>& decisions);

  // Drops whatever has not been carried out yet: a fetch still running stops, answers not yet
  // acted on are ignored, and an Act in progress (its message box open) does nothing more.
  // The program calls it when its exit begins, so no notice box opens while it closes.
  void Cancel();

 signals:
  // Both decisions have been carried out.
  void finished();

 private:
  void ActOn(const NoticeDecision& decision);

  NoticeFetchOptions options_;
  Actions actions_;
  BackgroundWork work_{this};
  bool started_ = false;
  bool finished_ = false;
  bool cancelled_ = false;
};

// The notice origin of the run: the --notice address when given, else the build's notice host;
// empty when neither names one.
std::string NoticeOriginFor(const QString& notice_option);

// Opens a web address with the system's default handler (QDesktopServices::openUrl; tests
// intercept it with QDesktopServices::setUrlHandler).
void OpenNoticeAddress(const QUrl& address);

// The checks of the program: the message through the window's message boxes, addresses through
// OpenNoticeAddress, and closing `window` to end the program. The checks belong to the window and
// start at once. Returns nullptr when there is no notice origin (nothing is checked).
NoticeChecks* StartNoticeChecks(MainWindow& window, const QString& notice_option);

}  // namespace qinghe
