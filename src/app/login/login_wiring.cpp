/*
 * Builds the login entry of the main window. A launcher, parented to the window, makes one browser
 * profile on first use and, for each click of the button, opens the modal login window on that
 * profile. A window that closes with a token produces one success line built from the session's
 * cookies. Both of the launcher's signals go to the window's operation log, so success lines and
 * the login window's own lines share one log.
 */
#include "app/login/login_wiring.h"

#include <QByteArray>
#include <QPushButton>
#include <QUrl>
#include <utility>

#include "app/login/login_profile.h"
#include "app/login/login_window.h"
#include "app/main_window.h"
#include "web/browser_identity.h"
#include "web/cookie_text.h"
#include "web/session.h"

namespace qinghe {

LoginLauncher::LoginLauncher(Session& session, Endpoints endpoints, QObject* parent)
    : QObject(parent), session_(session), endpoints_(std::move(endpoints)) {}

LoginLauncher::~LoginLauncher() = default;

LoginProfile& LoginLauncher::Profile() {
  // The profile is made on the first call only and then reused. A folder or proxy credentials set
  // after that call never reach it. It is parented to the launcher, so it lives as long as the
  // launcher does.
  if (profile_ == nullptr) {
    profile_ = new LoginProfile(this, stored_folder_);
    profile_->SetUserAgent(QString::fromStdString(BrowserUserAgent()));
    profile_->SetProxyCredentials(proxy_credentials_);
  }
  return *profile_;
}

void LoginLauncher::Open() {
  // open_ is true only while exec() runs inside OpenLoginWindow, so IsOpen() reports exactly the
  // time the modal window is up.
  open_ = true;
  const bool got_token = OpenLoginWindow(Profile(), session_, endpoints_,
                                         [this](const QString& line) { emit logLine(line); });
  open_ = false;
  if (got_token) emit loggedIn(LoginSucceededLine(session_.SessionCookies()));
}

QString LoginSucceededLine(const std::string& session_cookies) {
  QString nick;
  // _nk_ is tried before tracknick, and the first non-empty value wins. For example, "ab%20c%20"
  // decodes to "ab c " and trims to "ab c".
  for (const std::string_view name : {"_nk_", "tracknick"}) {
    const std::string value = CookieValue(session_cookies, name);
    if (!value.empty()) {
      nick = QUrl::fromPercentEncoding(QByteArray::fromStdString(value)).trimmed();
      break;
    }
  }
  return nick.isEmpty() ? QStringLiteral("登陆成功") : QStringLiteral("登陆成功，账号：") + nick;
}

Endpoints EndpointsFor(const QString& market_url) {
  return Endpoints::ForMarket(market_url.toStdString());
}

LoginLauncher* WireLoginButton(MainWindow& window, Session& session, Endpoints endpoints) {
  auto* launcher = new LoginLauncher(session, std::move(endpoints), &window);
  QObject::connect(window.LoginButton(), &QPushButton::clicked, launcher, &LoginLauncher::Open);
  QObject::connect(launcher, &LoginLauncher::loggedIn, &window,
                   [&window](const QString& line) { window.WriteLog(line.toStdString()); });
  QObject::connect(launcher, &LoginLauncher::logLine, &window,
                   [&window](const QString& line) { window.WriteLog(line.toStdString()); });
  return launcher;
}

}  // namespace qinghe
