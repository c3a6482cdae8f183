#pragma once

#include <QObject>
#include <QString>
#include <string>
#include <utility>

#include "browser/proxy_credentials.h"
#include "market/endpoints.h"

namespace qinghe {

class LoginProfile;
class MainWindow;
class Session;

// The login of the program: 加载按钮3 opens a login window on the run's browser profile, which is
// made at the first opening (WebEngine starts only when the user wants to log in) and kept until
// the program ends.
class LoginLauncher : public QObject {
  Q_OBJECT

 public:
  // `session` outlives the launcher.
  LoginLauncher(Session& session, Endpoints endpoints, QObject* parent = nullptr);
  ~LoginLauncher() override;

  // OpenLoginWindow: modal; returns when the window has closed. A window that closed with a
  // token logs "登陆成功", with the account's nick when the cookies carry one.
  void Open();
  // The login window is open now.
  bool IsOpen() const { return open_; }

  // Keeps the profile in `folder` (the login outlives the run); before the first Profile().
  void UseStoredProfile(std::string folder) { stored_folder_ = std::move(folder); }
  // The proxy's credentials every page of the profile answers with; before the first Profile().
  void UseProxyCredentials(ProxyCredentials credentials) {
    proxy_credentials_ = std::move(credentials);
  }
  LoginProfile& Profile();
  const Endpoints& Hosts() const { return endpoints_; }

 signals:
  // A login window closed with a token; `line` is the log line written for it.
  void loggedIn(const QString& line);
  // Any other line an open login window writes to the operation log.
  void logLine(const QString& line);

 private:
  Session& session_;
  Endpoints endpoints_;
  std::string stored_folder_;  // empty: off the record
  ProxyCredentials proxy_credentials_;
  LoginProfile* profile_ = nullptr;
  bool open_ = false;
};

// The log line of a successful login: "登陆成功" and, when the session's cookies carry the
// account's nick (_nk_ or tracknick, percent-encoded), "，账号：<nick>". No other cookie value
// is ever written.
QString LoginSucceededLine(const std::string& session_cookies);

// The marketplace addresses of the run: every host replaced by `market_url` when it is given
// (--market, --demo), the marketplace's own hosts otherwise.
Endpoints EndpointsFor(const QString& market_url);

// Connects 加载按钮3 of `window` to a launcher owned by the window; a successful login is
// written to the window's log.
LoginLauncher* WireLoginButton(MainWindow& window, Session& session, Endpoints endpoints);

}  // namespace qinghe
