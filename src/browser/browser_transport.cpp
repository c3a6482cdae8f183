#include "browser/browser_transport.h"

#include <QMetaObject>
#include <QThread>
#include <utility>

#include "browser/fetch_page.h"

namespace qinghe {

BrowserTransport::BrowserTransport(QWebEngineProfile* profile, BrowserTransportOptions options)
    : page_(new FetchPage(profile, std::move(options))) {}

BrowserTransport::~BrowserTransport() {
  delete page_;
}

int BrowserTransport::OpenPages() const {
  return page_->OpenPages();
}

TransportResponse BrowserTransport::Perform(const TransportRequest& request) {
  TransportResponse refused;
  if (!IsHttpUrl(request.url)) {
    refused.error = TransportError::kBadUrl;
    return refused;
  }
  if (request.stop.stop_requested()) {
    refused.error = TransportError::kStopped;
    return refused;
  }
  if (QThread::currentThread() == page_->thread()) {
    // Waiting here would stop the very thread that has to make the request.
    refused.error = TransportError::kInternal;
    refused.failure_reason = std::string(kBrowserFailurePrefix) + "不能在界面线程上等待请求";
    return refused;
  }

  auto pending = std::make_shared<PendingFetch>();
  FetchPage* page = page_;
  QMetaObject::invokeMethod(
      page, [page, request, pending] { page->Start(request, pending); }, Qt::QueuedConnection);
  std::unique_lock lock(pending->mutex);
  if (pending->done_changed.wait(lock, request.stop, [&] { return pending->done; })) {
    return std::move(pending->response);
  }
  lock.unlock();
  // Stopped: the page aborts the fetch; the caller goes on at once.
  QMetaObject::invokeMethod(
      page, [page, pending] { page->Abort(pending); }, Qt::QueuedConnection);
  refused.error = TransportError::kStopped;
  return refused;
}

}  // namespace qinghe
