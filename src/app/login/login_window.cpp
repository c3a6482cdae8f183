#include "app/login/login_window.h"

#include <QTimer>
#include <QWidget>
#include <ctime>
#include <utility>

#include "app/login/login_browser.h"
#include "app/login/login_profile.h"
#include "app/login/login_token_call.h"
#include "app/login/login_web_browser.h"
#include "market/browser_cookies.h"
#include "web/cookie_text.h"
#include "web/session.h"

namespace qinghe {
namespace {

QUrl AddressOf(const std::string& origin, std::string_view path) {
  return QUrl(QString::fromStdString(origin + std::string(path)), QUrl::StrictMode);
}

}  // namespace

void SetBrowserEmulation() {}

LoginWindow::LoginWindow(std::unique_ptr<LoginBrowser> browser, Session& session,
                         Endpoints endpoints, QWidget* parent)
    : QDialog(parent),
      browser_(std::move(browser)),
      session_(session),
      endpoints_(std::move(endpoints)) {
  setObjectName(QStringLiteral("LoginWindow"));
  setWindowTitle(QStringLiteral("请登陆你的淘宝账号"));
  setFixedSize(kWidth, kHeight);
  SetBrowserEmulation();

  if (QWidget* view = browser_->View()) {
    view->setParent(this);
    view->setObjectName(QStringLiteral("超文本浏览框1"));
    view->setGeometry(7, 8, 368, 552);
    view->show();
  }
  connect(browser_.get(), &LoginBrowser::navigationCompleted, this, &LoginWindow::OnLoginNavigated);
  browser_->SetAddress(LoginPageAddress());
}

LoginWindow::~LoginWindow() {
  // Stop a pending token call first; its result goes with this window.
  token_call_.reset();
}

QUrl LoginWindow::LoginPageAddress() const {
  return AddressOf(endpoints_.login, "/login.htm");
}

QUrl LoginWindow::FirstAccountPageAddress() const {
  return AddressOf(endpoints_.main, "/mytaobao/index.html");
}

QUrl LoginWindow::SecondAccountPageAddress() const {
  return AddressOf(endpoints_.h5_pages, "/mlapp/mytaobao.html");
}

std::string LoginWindow::ReadBrowserCookies(std::string_view host) const {
  // Two reads as the browser gives them to a page and to a request: without and with the
  // HttpOnly cookies. The second read's items win; a cookie in both appears once.
  const std::vector<BrowserCookie> all = browser_->Cookies();
  std::vector<BrowserCookie> script_visible;
  for (const BrowserCookie& cookie : all) {
    if (!cookie.http_only) script_visible.push_back(cookie);
  }
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  std::string first = qinghe::ReadBrowserCookies(script_visible, host, "/", now);
  std::string second = qinghe::ReadBrowserCookies(all, host, "/", now);
  return MergeCookies(first, second);
}

void LoginWindow::OnLoginNavigated() {
  session_.SetSessionCookies(ReadBrowserCookies(endpoints_.MobileSiteHost()));
  if (!browser_->Address().toString().contains(QStringLiteral("mytaobao.html"))) return;
  // While a call is out, a navigation only refreshes the cookies.
  if (token_call_) return;
  token_call_ = std::make_unique<TokenCall>(
      this, session_.SessionCookies(), endpoints_, token_timeout_seconds_,
      [this](const TokenCallResult& result) { OnTokenCallDone(result); });
}

void LoginWindow::OnTokenCallDone(const TokenCallResult& result) {
  token_call_.reset();
  if (!result.received_cookies.empty()) session_.MergeReceivedCookies(result.received_cookies);
  session_.SetMtopToken(result.token);
  const bool got_token = !result.token.empty();
  emit tokenCallFinished(got_token);
  if (got_token) {
    accept();
    return;
  }
  if (++failed_attempts_ > kMaxAutomaticAttempts) {
    // Said once, when the window stops visiting the account pages by itself.
    if (failed_attempts_ == kMaxAutomaticAttempts + 1) {
      emit logLine(QString::fromUtf8(kAttemptsEndedLine));
    }
    return;
  }
  // The first account page does not contain the marker in its address; the second does, and
  // its completed navigation starts the next attempt.
  browser_->SetAddress(FirstAccountPageAddress());
  QTimer::singleShot(kAccountPagePauseMs, this,
                     [this] { browser_->SetAddress(SecondAccountPageAddress()); });
}

bool OpenLoginWindow(LoginProfile& profile, Session& session, const Endpoints& endpoints,
                     const std::function<void(const QString&)>& write_log) {
  auto browser = std::make_unique<WebLoginBrowser>(profile);
  LoginWindow window(std::move(browser), session, endpoints);
  if (write_log) QObject::connect(&window, &LoginWindow::logLine, &window, write_log);
  return window.exec() == QDialog::Accepted;
}

}  // namespace qinghe
