/*
 * Keeps the embedded browser's profile in a folder on disk and loads cookies into its cookie
 * store. MakeProfileFolder has to succeed before MakeStoredProfile points the profile's storage at
 * that folder. ImportCookies then converts each cookie to a QNetworkCookie and stores it under an
 * origin built from its domain and Secure flag.
 */
#include "browser/browser_profile.h"

#include <QDateTime>
#include <QNetworkCookie>
#include <QUrl>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <filesystem>

namespace qinghe {
namespace {

QNetworkCookie ToNetworkCookie(const BrowserCookie& cookie) {
  QNetworkCookie out(QByteArray::fromStdString(cookie.name),
                     QByteArray::fromStdString(cookie.value));
  // A host-only cookie is stored without a domain; Chromium then binds it to the origin's host.
  if (!cookie.host_only) out.setDomain(QString::fromStdString(cookie.domain));
  out.setPath(QString::fromStdString(cookie.path.empty() ? std::string("/") : cookie.path));
  out.setSecure(cookie.secure);
  out.setHttpOnly(cookie.http_only);
  if (cookie.expires != 0) out.setExpirationDate(QDateTime::fromSecsSinceEpoch(cookie.expires));
  return out;
}

QUrl OriginOf(const BrowserCookie& cookie) {
  std::string host = cookie.domain;
  if (host.starts_with('.')) host.erase(0, 1);
  return QUrl(QString::fromStdString((cookie.secure ? "https://" : "http://") + host + "/"));
}

}  // namespace

bool MakeProfileFolder(const std::string& folder) {
  if (folder.empty()) return false;
  std::error_code error;
  const std::filesystem::path path(folder);
  if (!std::filesystem::exists(path, error)) {
    // Owner-only permissions are set only on a folder made here, and only on the last folder of
    // the path; an existing folder keeps its permissions.
    if (!std::filesystem::create_directories(path, error)) return false;
    // The profile holds the login: readable by its owner only.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, error);
  }
  // A path that exists as a file yields false. The error_code overloads keep filesystem errors
  // from throwing.
  return std::filesystem::is_directory(path, error);
}

QWebEngineProfile* MakeStoredProfile(const std::string& folder, QObject* parent) {
  // Giving the profile a storage name makes it disk-based rather than off the record.
  auto* profile = new QWebEngineProfile(QStringLiteral("qinghe"), parent);
  profile->setPersistentStoragePath(QString::fromStdString(folder));
  profile->setCachePath(QString::fromStdString(folder + "/cache"));
  profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  // The login's session cookies too: a login made in the window serves later runs.
  profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
  return profile;
}

void ImportCookies(QWebEngineProfile& profile, const std::vector<BrowserCookie>& cookies) {
  for (const BrowserCookie& cookie : cookies) {
    profile.cookieStore()->setCookie(ToNetworkCookie(cookie), OriginOf(cookie));
  }
}

}  // namespace qinghe
