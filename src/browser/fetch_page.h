#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "browser/browser_transport_options.h"
#include "web/http_transport.h"

class QWebChannel;
class QWebEnginePage;
class QWebEngineProfile;

namespace qinghe {

class CookieMirror;
class ScriptPage;

// One request handed from a worker thread to the page: the worker waits on it, the page fills
// it in once.
struct PendingFetch {
  std::mutex mutex;
  std::condition_variable_any done_changed;
  bool done = false;
  TransportResponse response;

  void Finish(TransportResponse answer);
};

// The object the page's script answers through (published on the page's web channel as
// "qinghe"). Its slots are called on the page's thread.
class FetchBridge : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

 public slots:
  // The script is connected and can take requests.
  void ready();
  // The answer of request `id`: status 0 with `error` when the fetch failed; the body as base64.
  void answer(int id, int status, const QString& status_text, const QString& url,
              const QString& headers, const QString& body_base64, const QString& document_cookie,
              const QString& error);

 signals:
  void scriptReady();
  void answered(int id, int status, const QString& status_text, const QString& url,
                const QString& headers, const QString& body_base64, const QString& document_cookie,
                const QString& error);
};

// The hidden fetching page of a BrowserTransport and everything on the page's thread: the page
// on the marketplace's origin, the web channel, the calls out, the script pages.
class FetchPage : public QObject {
  Q_OBJECT

 public:
  FetchPage(QWebEngineProfile* profile, BrowserTransportOptions options);
  ~FetchPage() override;

  // Page thread: makes the request (once the origin page is ready) and finishes `pending`.
  void Start(TransportRequest request, std::shared_ptr<PendingFetch> pending);
  // Page thread: aborts the request of `pending` if it is still out; it is not finished.
  void Abort(const std::shared_ptr<PendingFetch>& pending);

  int OpenPages() const { return open_pages_.load(); }

 private:
  struct Call {
    TransportRequest request;
    std::shared_ptr<PendingFetch> pending;
    int script_pages = 0;
    bool sent = false;
    std::unique_ptr<QTimer> deadline;
    QPointer<ScriptPage> script_page;
  };

  void OpenOrigin();
  void OnPageLoadStarted();
  void OnOriginLoaded(bool ok);
  void OnCookiesChanged();
  void Settled();
  void SendWaiting();
  void Send(int id);
  void OnAnswer(int id, int status, const QString& status_text, const QString& url,
                const QString& headers, const QString& body_base64, const QString& document_cookie,
                const QString& error);
  void RunScriptPage(int id, const std::string& body, const QString& address);
  void Fail(int id, TransportError error, const std::string& reason);
  void Finish(int id, TransportResponse response);
  void AbortScript(int id);

  QWebEngineProfile* profile_;
  BrowserTransportOptions options_;
  QWebEnginePage* page_ = nullptr;
  QWebChannel* channel_ = nullptr;
  FetchBridge* bridge_ = nullptr;
  CookieMirror* cookies_ = nullptr;
  std::atomic<int> open_pages_{0};

  enum class OriginState { kClosed, kLoading, kSettling, kReady };
  OriginState origin_ = OriginState::kClosed;
  bool script_ready_ = false;
  int failed_loads_ = 0;  // loads of the origin in a row that failed
  QTimer quiet_;          // after the origin page loaded: no more cookie changes for a moment
  QTimer origin_cap_;     // the first request waits no longer than this for the origin

  int next_id_ = 1;
  std::map<int, Call> calls_;
};

}  // namespace qinghe
