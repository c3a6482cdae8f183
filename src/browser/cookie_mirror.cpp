#include "browser/cookie_mirror.h"

#include <QDateTime>
#include <QNetworkCookie>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <algorithm>

namespace qinghe {
namespace {

bool SameCookie(const BrowserCookie& a, const BrowserCookie& b) {
  return a.name == b.name && a.domain == b.domain && a.path == b.path;
}

}  // namespace

BrowserCookie BrowserCookieOf(const QNetworkCookie& cookie) {
  BrowserCookie out;
  out.name = cookie.name().toStdString();
  out.value = cookie.value().toStdString();
  // Chromium names a domain cookie with a leading "." and a host-only cookie by its bare host.
  const QString domain = cookie.domain();
  out.domain = domain.toStdString();
  out.host_only = !domain.startsWith(QLatin1Char('.'));
  out.path = cookie.path().isEmpty() ? std::string("/") : cookie.path().toStdString();
  out.secure = cookie.isSecure();
  out.http_only = cookie.isHttpOnly();
  out.expires = cookie.isSessionCookie() || !cookie.expirationDate().isValid()
                    ? 0
                    : cookie.expirationDate().toSecsSinceEpoch();
  return out;
}

CookieMirror::CookieMirror(QWebEngineProfile* profile, QObject* parent) : QObject(parent) {
  QWebEngineCookieStore* store = profile->cookieStore();
  connect(store, &QWebEngineCookieStore::cookieAdded, this, &CookieMirror::OnAdded);
  connect(store, &QWebEngineCookieStore::cookieRemoved, this, &CookieMirror::OnRemoved);
  store->loadAllCookies();
}

void CookieMirror::OnAdded(const QNetworkCookie& cookie) {
  BrowserCookie added = BrowserCookieOf(cookie);
  const auto it = std::find_if(cookies_.begin(), cookies_.end(),
                               [&](const BrowserCookie& c) { return SameCookie(c, added); });
  if (it != cookies_.end()) {
    *it = std::move(added);
  } else {
    cookies_.push_back(std::move(added));
  }
  emit changed();
}

void CookieMirror::OnRemoved(const QNetworkCookie& cookie) {
  const BrowserCookie removed = BrowserCookieOf(cookie);
  std::erase_if(cookies_, [&](const BrowserCookie& c) { return SameCookie(c, removed); });
  emit changed();
}

}  // namespace qinghe
