#pragma once

#include <QObject>
#include <string>
#include <utility>
#include <vector>

#include "browser/proxy_credentials.h"
#include "market/browser_cookies.h"

class QWebEngineProfile;

namespace qinghe {

class CookieMirror;

// The browser profile of the window: every login window, the verification window and the
// browser transport's hidden page use it, so a second opening finds the cookies of the first.
// Kept in the data folder's `browser-profile` (owner-only), so the login outlives the run and
// serves `qinghe-cli --browser` on the same machine; without a usable folder it is off the
// record (memory only, gone when the program ends).
//
// WebEngine reports its cookies only as they change, so the profile keeps a mirror of its
// cookie store (HttpOnly cookies included).
class LoginProfile : public QObject {
  Q_OBJECT

 public:
  // `stored_folder` empty: off the record.
  explicit LoginProfile(QObject* parent = nullptr, const std::string& stored_folder = {});
  ~LoginProfile() override;

  QWebEngineProfile* Profile() const { return profile_; }

  // The cookies the browser holds now, in the order they were stored.
  const std::vector<BrowserCookie>& Cookies() const;

  // The browser's User-Agent: the one every request of the program presents, so a security
  // check passed in the browser holds for the program's own calls.
  void SetUserAgent(const QString& user_agent);

  // What every page on the profile answers the proxy's request for credentials with (the
  // proxy setting's user and password; none without a proxy).
  void SetProxyCredentials(ProxyCredentials credentials) {
    proxy_credentials_ = std::move(credentials);
  }
  const ProxyCredentials& ProxyLogin() const { return proxy_credentials_; }

 signals:
  // A cookie was stored, replaced or removed.
  void cookiesChanged();

 private:
  QWebEngineProfile* profile_ = nullptr;
  CookieMirror* cookies_ = nullptr;
  ProxyCredentials proxy_credentials_;
};

}  // namespace qinghe
