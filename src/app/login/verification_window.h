#pragma once

#include <QDialog>
#include <QUrl>
#include <memory>
#include <string>

#include "market/endpoints.h"

namespace qinghe {

class LoginBrowser;
class Session;

// "请完成安全验证": the marketplace's security check (a slider or a button on its punish page) in
// the embedded browser, on the login window's profile, so the check is passed by the browser
// whose cookies and User-Agent the program's calls carry. The check counts as passed when the
// browser holds an x5sec cookie it did not hold, with that value, when the window opened; the
// browser's cookies for the mobile site then go into the session and the window closes with
// accept(). Closing it otherwise is reject(): the check was not passed.
class VerificationWindow : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kWidth = 420;
  static constexpr int kHeight = 640;

  // Takes `browser` and starts it on `address`. `session` outlives the window.
  VerificationWindow(std::unique_ptr<LoginBrowser> browser, Session& session, Endpoints endpoints,
                     const QUrl& address, QWidget* parent = nullptr);
  ~VerificationWindow() override;

  LoginBrowser& Browser() const { return *browser_; }

 private:
  // Looks for a new x5sec cookie; on finding one hands the cookies over and accepts.
  void CheckPassed();
  std::string PassCookie() const;

  std::unique_ptr<LoginBrowser> browser_;
  Session& session_;
  Endpoints endpoints_;
  std::string pass_cookie_at_open_;
};

}  // namespace qinghe
