#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "app/login/verification_window.h"
#include "market/endpoints.h"
#include "market/verification_gate.h"

namespace qinghe {

class LoginBrowser;
class Session;

// The window's verification gate: a worker that meets a security check waits here while the
// check's address is open in the verification window. Every worker waiting at the same time
// shares the one window and its outcome; the window is never stacked. A user-started run opens
// the window at once. A timed run announces the check instead (a tray notification whose click
// opens the window), because nobody may be at the desk.
class WindowVerificationGate : public QObject, public VerificationGate {
  Q_OBJECT

 public:
  // Makes the browser of a new window (the login profile's WebEngine browser in the program).
  using BrowserFactory = std::function<std::unique_ptr<LoginBrowser>()>;
  // Shows a notice about a waiting check; calling `open` opens the window.
  using Announce = std::function<void(const QString& text, std::function<void()> open)>;

  // `session` outlives the gate. The gate lives on the UI thread.
  WindowVerificationGate(Session& session, Endpoints endpoints, BrowserFactory make_browser,
                         QObject* parent = nullptr);
  ~WindowVerificationGate() override;

  void SetAnnounce(Announce announce) { announce_ = std::move(announce); }

  // Called on a worker thread.
  bool AwaitPassed(std::string_view address, bool unattended, const std::stop_token& stop) override;

  // UI thread: the open verification window, if any.
  VerificationWindow* Window() const { return window_; }
  bool WindowOpen() const { return window_ != nullptr; }
  // The addresses and User-Agent the verification window uses.
  const Endpoints& Hosts() const { return endpoints_; }
  // UI thread: opens the window on the waiting check (the action of the notice's click).
  void OpenWindow();

 signals:
  void windowOpened();
  // A check was announced instead of opened (a timed run).
  void checkAnnounced(const QString& text);

 private:
  void Begin(const QString& address, bool unattended);
  void Finish(bool passed);

  Session& session_;
  Endpoints endpoints_;
  BrowserFactory make_browser_;
  Announce announce_;
  QString address_;                      // UI thread: the waiting check's address
  QPointer<VerificationWindow> window_;  // UI thread

  std::mutex mutex_;
  std::condition_variable_any changed_;
  bool in_progress_ = false;  // a check is waiting for the user
  int waiters_ = 0;
  std::uint64_t finished_checks_ = 0;
  bool last_passed_ = false;
};

// The text of the notice a timed run's security check raises.
inline constexpr std::string_view kVerificationNoticeText =
    "定时更新遇到淘宝安全验证，已暂停获取。点击此通知打开验证窗口完成验证后继续。";

}  // namespace qinghe
