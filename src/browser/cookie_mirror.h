#pragma once

#include <QObject>
#include <vector>

#include "market/browser_cookies.h"

class QNetworkCookie;
class QWebEngineProfile;

namespace qinghe {

// A copy of every cookie a browser profile holds, HttpOnly ones included, kept up to date from
// the cookie store's added/removed notifications (WebEngine reports cookies only as they
// change). Made on the profile's thread.
class CookieMirror : public QObject {
  Q_OBJECT

 public:
  explicit CookieMirror(QWebEngineProfile* profile, QObject* parent = nullptr);

  const std::vector<BrowserCookie>& Cookies() const { return cookies_; }

 signals:
  // A cookie was stored, replaced or removed.
  void changed();

 private:
  void OnAdded(const QNetworkCookie& cookie);
  void OnRemoved(const QNetworkCookie& cookie);

  std::vector<BrowserCookie> cookies_;
};

// A WebEngine cookie as the cookie matcher takes it.
BrowserCookie BrowserCookieOf(const QNetworkCookie& cookie);

}  // namespace qinghe
