#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "market/endpoints.h"

namespace qinghe {

class LoginBrowser;
class LoginProfile;
class Session;
class TokenCall;
struct TokenCallResult;

// "请登陆你的淘宝账号": the marketplace's mobile login page in an embedded browser. After every
// completed navigation the session's cookie text becomes the browser's cookies for the mobile
// site; on an account page (an address containing "mytaobao.html") one token call runs, and the
// window closes itself once it has brought a token. Without a token it visits the two account
// pages again, which starts the next attempt.
class LoginWindow : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kWidth = 389;
  static constexpr int kHeight = 603;
  // Pause between the two account pages of a new attempt.
  static constexpr int kAccountPagePauseMs = 500;
  // Failed token calls in a row after which the window stops visiting the account pages by
  // itself; the user's own navigations to an account page still make calls.
  static constexpr int kMaxAutomaticAttempts = 10;
  // The log line written when the window stops trying by itself: it says how to try again.
  static constexpr const char* kAttemptsEndedLine =
      "自动获取登陆令牌已连续失败10次，不再自动重试：请在登陆窗口中重新打开“我的淘宝”页面，"
      "或关闭窗口后再次点击“登陆淘宝账户”";

  // Takes `browser` (its view becomes 超文本浏览框1 at 7,8, 368×552) and starts it on the login
  // page. `session` outlives the window.
  LoginWindow(std::unique_ptr<LoginBrowser> browser, Session& session, Endpoints endpoints,
              QWidget* parent = nullptr);
  ~LoginWindow() override;

  // The handler of every completed navigation of the browser.
  void OnLoginNavigated();

  // The cookie text the browser sends to `host` (http-only cookies included).
  std::string ReadBrowserCookies(std::string_view host) const;

  LoginBrowser& Browser() const { return *browser_; }
  bool TokenCallPending() const { return token_call_ != nullptr; }
  // The per-phase time limit of the token call in seconds; 0 keeps the request routine's.
  void SetTokenTimeout(int seconds) { token_timeout_seconds_ = seconds; }

  QUrl LoginPageAddress() const;
  QUrl FirstAccountPageAddress() const;
  QUrl SecondAccountPageAddress() const;

 signals:
  // A token call has ended; `got_token` tells whether the window is closing with a token.
  void tokenCallFinished(bool got_token);
  // A line for the operation log (kAttemptsEndedLine when the automatic attempts have ended).
  void logLine(const QString& line);

 private:
  void OnTokenCallDone(const TokenCallResult& result);

  std::unique_ptr<LoginBrowser> browser_;
  Session& session_;
  Endpoints endpoints_;
  std::unique_ptr<TokenCall> token_call_;
  int token_timeout_seconds_ = 0;
  int failed_attempts_ = 0;
};

// The creation handler of the login window. Our embedded browser (Qt WebEngine) always renders
// pages in standards mode and needs no per-program setting, so this does nothing.
void SetBrowserEmulation();

// The click handler of 加载按钮3: a new login window on the run's browser profile, shown modally
// with no owner; returns when it has closed (and has been destroyed): true when it closed with a
// token.
// `write_log`, when given, receives the window's log lines.
bool OpenLoginWindow(LoginProfile& profile, Session& session, const Endpoints& endpoints,
                     const std::function<void(const QString&)>& write_log = {});

}  // namespace qinghe
