/*
 * Chooses, for each request, between the embedded browser's transport and a direct one. Perform
 * first refuses every request once a refusal reason is set, then reads the atomic mode. Direct
 * requests go through the proxied transport when a proxy was given, and otherwise through this
 * thread's HttpTransport. Browser requests use the BrowserTransport published in browser_ready_,
 * which is started on the GUI thread first when it is still missing.
 */
#include "app/network/window_transport.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <utility>

namespace qinghe {

NetworkMode NetworkModeOf(const std::optional<std::string>& stored) {
  // Only the exact text "direct" selects direct mode; a missing or any other value gives the
  // browser.
  return stored && *stored == NetworkModeText(NetworkMode::kDirect) ? NetworkMode::kDirect
                                                                    : NetworkMode::kBrowser;
}

std::string_view NetworkModeText(NetworkMode mode) {
  return mode == NetworkMode::kDirect ? "direct" : "browser";
}

const char* NetworkModeCaption(NetworkMode mode) {
  return mode == NetworkMode::kDirect ? kDirectModeCaption : kBrowserModeCaption;
}

WindowTransport::WindowTransport(std::function<QWebEngineProfile*()> profile,
                                 BrowserTransportOptions options, std::optional<ProxyAddress> proxy)
    : profile_(std::move(profile)), options_(std::move(options)) {
  if (proxy) direct_proxied_.emplace(std::move(*proxy));
}

WindowTransport::~WindowTransport() = default;

void WindowTransport::SetMode(NetworkMode mode) {
  mode_.store(mode);
}

BrowserTransport* WindowTransport::StartBrowser() {
  // Only the GUI thread calls this, so the null check needs no lock; publishing the pointer
  // through browser_ready_ lets workers reuse the transport without going through the GUI thread
  // again.
  if (browser_ == nullptr) {
    browser_ = std::make_unique<BrowserTransport>(profile_(), options_);
    browser_ready_.store(browser_.get());
  }
  return browser_.get();
}

TransportResponse WindowTransport::Perform(const TransportRequest& request) {
  if (!refusal_.empty()) {
    TransportResponse refused;
    refused.error = TransportError::kSendFailed;
    refused.error_detail = "the proxy setting cannot be used";
    refused.failure_reason = refusal_;
    return refused;
  }
  // mode_ is read once per request, so a switch applies from the next request on while requests
  // already out finish where they started.
  if (mode_.load() != NetworkMode::kBrowser) {
    return direct_proxied_ ? direct_proxied_->Perform(request)
                           : HttpTransport::ForThisThread().Perform(request);
  }
  BrowserTransport* browser = browser_ready_.load();
  if (browser == nullptr) {
    // The browser starts at the first request that needs it, on the GUI thread, which keeps
    // serving a worker's calls even while it waits for the workers to end.
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() == app->thread()) {
      browser = StartBrowser();
    } else {
      // The worker blocks until the GUI thread has run StartBrowser and written browser through
      // the captured reference; a second worker queued at the same time finds browser_ already
      // made and gets the same transport.
      QMetaObject::invokeMethod(
          app, [this, &browser] { browser = StartBrowser(); }, Qt::BlockingQueuedConnection);
    }
  }
  return browser->Perform(request);
}

}  // namespace qinghe
