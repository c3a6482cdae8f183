#include "browser/browser_host.h"

#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QMetaObject>
#include <QNetworkCookie>
#include <QUrl>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <filesystem>
#include <memory>
#include <thread>

namespace qinghe {
namespace {

// Qt and WebEngine describe their set-up on stderr (graphics back ends, the context); the
// command line's stderr is its log, so those lines are dropped unless QINGHE_BROWSER_LOG is set.
void DropQtMessages(QtMsgType /*type*/, const QMessageLogContext& /*context*/,
                    const QString& /*message*/) {}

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

bool MakeProfileFolder(const std::string& folder) {
  std::error_code error;
  const std::filesystem::path path(folder);
  if (!std::filesystem::exists(path, error)) {
    if (!std::filesystem::create_directories(path, error)) return false;
    // The profile holds the login: readable by its owner only.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, error);
  }
  return std::filesystem::is_directory(path, error);
}

}  // namespace

bool PrepareBrowserEnvironment() {
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (!flags.contains("--disable-background-networking")) {
    if (!flags.isEmpty()) flags += ' ';
    flags += kQuietChromiumFlags;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
  }
  if (geteuid() != 0) return false;
  // Chromium refuses to start its sandbox as root and would end the program instead.
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  return true;
}

int RunWithBrowser(const BrowserHostOptions& options, const BrowserWork& work, std::FILE* err) {
  if (!MakeProfileFolder(options.profile_dir)) {
    std::fprintf(err, "qinghe-cli: 无法使用浏览器配置文件夹 %s\n", options.profile_dir.c_str());
    return 1;
  }
  // No display is needed: the pages are never shown.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  if (PrepareBrowserEnvironment()) std::fprintf(err, "%s\n", kNoSandboxLine);
  if (!qEnvironmentVariableIsSet("QINGHE_BROWSER_LOG")) qInstallMessageHandler(DropQtMessages);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  int argc = 1;
  char name[] = "qinghe-cli";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);

  auto profile = std::make_unique<QWebEngineProfile>(QStringLiteral("qinghe"));
  profile->setPersistentStoragePath(QString::fromStdString(options.profile_dir));
  profile->setCachePath(QString::fromStdString(options.profile_dir + "/cache"));
  profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  // The login's session cookies too: a login made in the window serves later runs.
  profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
  profile->setHttpUserAgent(QString::fromStdString(options.user_agent));
  for (const BrowserCookie& cookie : options.import_cookies) {
    profile->cookieStore()->setCookie(ToNetworkCookie(cookie), OriginOf(cookie));
  }

  BrowserTransportOptions transport_options = options.transport;
  transport_options.page_origin = options.page_origin;
  auto transport = std::make_unique<BrowserTransport>(profile.get(), transport_options);

  QWebEngineProfile* raw_profile = profile.get();
  const auto set_user_agent = [&app, raw_profile](const std::string& user_agent) {
    QMetaObject::invokeMethod(
        &app,
        [raw_profile, agent = QString::fromStdString(user_agent)] {
          raw_profile->setHttpUserAgent(agent);
        },
        Qt::QueuedConnection);
  };
  int status = 1;
  std::thread worker([&] {
    status = work(*transport, set_user_agent);
    QMetaObject::invokeMethod(
        &app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
  });
  QApplication::exec();
  worker.join();
  transport.reset();  // the hidden pages go before their profile
  profile.reset();
  return status;
}

}  // namespace qinghe
