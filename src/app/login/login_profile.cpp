#include "app/login/login_profile.h"

#include <QDateTime>
#include <QNetworkCookie>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <algorithm>

#include "browser/browser_profile.h"

namespace qinghe {
namespace {

bool SameCookie(const BrowserCookie& a, const BrowserCookie& b) {
  return a.name == b.name && a.domain == b.domain && a.path == b.path;
}

}  // namespace

BrowserCookie ToBrowserCookie(const QNetworkCookie& cookie) {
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

LoginProfile::LoginProfile(QObject* parent, const std::string& stored_folder) : QObject(parent) {
  // A profile made without a storage name is off the record: nothing reaches the disk.
  profile_ = MakeProfileFolder(stored_folder) ? MakeStoredProfile(stored_folder, this)
                                              : new QWebEngineProfile(this);
  QWebEngineCookieStore* store = profile_->cookieStore();
  connect(store, &QWebEngineCookieStore::cookieAdded, this, &LoginProfile::OnCookieAdded);
  connect(store, &QWebEngineCookieStore::cookieRemoved, this, &LoginProfile::OnCookieRemoved);
  store->loadAllCookies();
}

LoginProfile::~LoginProfile() = default;

void LoginProfile::SetUserAgent(const QString& user_agent) {
  profile_->setHttpUserAgent(user_agent);
}

void LoginProfile::OnCookieAdded(const QNetworkCookie& cookie) {
  BrowserCookie added = ToBrowserCookie(cookie);
  const auto same = [&](const BrowserCookie& c) { return SameCookie(c, added); };
  const auto it = std::find_if(cookies_.begin(), cookies_.end(), same);
  if (it != cookies_.end()) {
    *it = std::move(added);
  } else {
    cookies_.push_back(std::move(added));
  }
  emit cookiesChanged();
}

void LoginProfile::OnCookieRemoved(const QNetworkCookie& cookie) {
  const BrowserCookie removed = ToBrowserCookie(cookie);
  std::erase_if(cookies_, [&](const BrowserCookie& c) { return SameCookie(c, removed); });
  emit cookiesChanged();
}

}  // namespace qinghe
