/*
 * Runs a page in an embedded browser and watches that browser's cookies for a pass cookie whose
 * value differs from the one held at opening. On finding it, copies the browser's mobile-site
 * cookies into the session and closes with accept().
 */
#include "app/login/verification_window.h"

#include <QWidget>
#include <algorithm>
#include <ctime>
#include <utility>
#include <vector>

#include "app/login/login_browser.h"
#include "market/browser_cookies.h"
#include "web/cookie_text.h"
#include "web/session.h"

namespace qinghe {
namespace {

// The cookie a passed security check leaves in the browser.
constexpr std::string_view kPassCookie = "x5sec";

}  // namespace

VerificationWindow::VerificationWindow(std::unique_ptr<LoginBrowser> browser, Session& session,
                                       Endpoints endpoints, const QUrl& address, QWidget* parent)
    : QDialog(parent),
      browser_(std::move(browser)),
      session_(session),
      endpoints_(std::move(endpoints)) {
  setObjectName(QStringLiteral("VerificationWindow"));
  setWindowTitle(QStringLiteral("请完成安全验证"));
  resize(kWidth, kHeight);
  if (QWidget* view = browser_->View()) {
    view->setParent(this);
    view->setObjectName(QStringLiteral("验证浏览框"));
    view->setGeometry(8, 8, kWidth - 16, kHeight - 16);
    view->show();
  }
  // Recorded before the first navigation so that a pass cookie left on the same profile by an
  // earlier check does not count at once. Only a different non-empty value counts.
  pass_cookie_at_open_ = PassCookie();
  // Both signals run the same check: the cookie may arrive while a page is loading or at a
  // navigation's end.
  connect(browser_.get(), &LoginBrowser::navigationCompleted, this,
          &VerificationWindow::CheckPassed);
  connect(browser_.get(), &LoginBrowser::cookiesChanged, this, &VerificationWindow::CheckPassed);
  browser_->SetAddress(address);
}

VerificationWindow::~VerificationWindow() = default;

std::string VerificationWindow::PassCookie() const {
  const std::vector<BrowserCookie> cookies = browser_->Cookies();
  const auto found = std::find_if(cookies.begin(), cookies.end(), [](const BrowserCookie& c) {
    return c.name == kPassCookie && !c.value.empty();
  });
  return found != cookies.end() ? found->value : std::string();
}

void VerificationWindow::CheckPassed() {
  // accept() sets result() to Accepted, so signals that come after the pass neither merge the
  // cookies again nor accept twice.
  if (result() == QDialog::Accepted) return;
  const std::string pass = PassCookie();
  if (pass.empty() || pass == pass_cookie_at_open_) return;
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  std::string browser_cookies =
      ReadBrowserCookies(browser_->Cookies(), endpoints_.MobileSiteHost(), "/", now);
  std::string session_cookies = session_.SessionCookies();
  // The session's text is passed first and the browser's second, the same order the login window
  // uses for its older and newer reads.
  session_.SetSessionCookies(MergeCookies(session_cookies, browser_cookies));
  accept();
}

}  // namespace qinghe
