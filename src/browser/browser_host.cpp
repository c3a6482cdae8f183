#include "browser/browser_host.h"

#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QMetaObject>
#include <QWebEngineProfile>
#include <memory>
#include <thread>

#include "browser/browser_profile.h"

namespace qinghe {
namespace {

// Qt and WebEngine describe their set-up on stderr (graphics back ends, the context); the
// command line's stderr is its log, so those lines are dropped unless QINGHE_BROWSER_LOG is set.
void DropQtMessages(QtMsgType /*type*/, const QMessageLogContext& /*context*/,
                    const QString& /*message*/) {}

}  // namespace

void UseProxyServer(const std::string& proxy_server) {
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (!flags.isEmpty()) flags += ' ';
  // Chromium never proxies loopback addresses unless told to; the marketplace is never on
  // loopback, the simulator of a test or the demo is.
  flags += "--proxy-server=" + QByteArray::fromStdString(proxy_server) +
           " --proxy-bypass-list=<-loopback>";
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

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
  if (!options.transport.proxy_server.empty()) UseProxyServer(options.transport.proxy_server);
  if (PrepareBrowserEnvironment()) std::fprintf(err, "%s\n", kNoSandboxLine);
  if (!qEnvironmentVariableIsSet("QINGHE_BROWSER_LOG")) qInstallMessageHandler(DropQtMessages);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  int argc = 1;
  char name[] = "qinghe-cli";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);

  std::unique_ptr<QWebEngineProfile> profile(MakeStoredProfile(options.profile_dir, nullptr));
  profile->setHttpUserAgent(QString::fromStdString(options.user_agent));
  ImportCookies(*profile, options.import_cookies);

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
