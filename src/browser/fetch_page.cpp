#include "browser/fetch_page.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <array>
#include <cctype>
#include <ctime>
#include <string_view>

#include "browser/browser_answer.h"
#include "browser/cookie_mirror.h"
#include "browser/proxy_credentials.h"
#include "browser/script_page.h"
#include "web/proxy_address.h"

namespace qinghe {
namespace {

// After the origin page has loaded, its scripts set their cookies asynchronously: the page
// counts as settled once no cookie has changed for kCookieQuiet after a change, or after
// kNoCookieQuiet when none changes at all (within BrowserTransportOptions::origin_wait).
constexpr std::chrono::milliseconds kCookieQuiet{150};
constexpr std::chrono::milliseconds kNoCookieQuiet{800};
// A failed load of the origin page is tried again this many times before the requests waiting
// for it fail.
constexpr int kMaxFailedLoads = 2;

// A page without a view, whose console messages are dropped: a page may print its cookies there.
class HiddenPage : public QWebEnginePage {
 public:
  HiddenPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

 protected:
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel /*level*/, const QString& /*message*/,
                                int /*line*/, const QString& /*source*/) override {}
};

QString ResourceText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Whether a page's script may set a request header of this name: the browser sets the others
// itself (its User-Agent, the page as Referer, its cookies, the Sec-Fetch-* headers).
bool PageMaySend(std::string_view name) {
  static constexpr std::array<std::string_view, 24> kForbidden = {"accept-charset",
                                                                  "accept-encoding",
                                                                  "access-control-request-headers",
                                                                  "access-control-request-method",
                                                                  "connection",
                                                                  "content-length",
                                                                  "cookie",
                                                                  "cookie2",
                                                                  "date",
                                                                  "dnt",
                                                                  "expect",
                                                                  "host",
                                                                  "keep-alive",
                                                                  "origin",
                                                                  "referer",
                                                                  "set-cookie",
                                                                  "te",
                                                                  "trailer",
                                                                  "transfer-encoding",
                                                                  "upgrade",
                                                                  "via",
                                                                  "user-agent",
                                                                  "permissions-policy",
                                                                  "x-http-method-override"};
  const std::string lower = Lower(name);
  if (lower.starts_with("proxy-") || lower.starts_with("sec-")) return false;
  for (const std::string_view forbidden : kForbidden) {
    if (lower == forbidden) return false;
  }
  return true;
}

std::chrono::milliseconds TimeLimitOf(const TransportRequest& request,
                                      std::chrono::milliseconds fallback) {
  if (request.timeouts.total.count() > 0) return request.timeouts.total;
  const std::chrono::milliseconds sum = request.timeouts.resolve + request.timeouts.connect +
                                        request.timeouts.send + request.timeouts.receive;
  return sum.count() > 0 ? sum : fallback;
}

std::string HeaderValue(const std::vector<std::string>& lines, std::string_view name) {
  for (const std::string& line : lines) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos || Lower(line.substr(0, colon)) != name) continue;
    const std::size_t start = line.find_first_not_of(' ', colon + 1);
    return start == std::string::npos ? std::string() : line.substr(start);
  }
  return {};
}

std::string Prefixed(std::string_view reason) {
  return std::string(kBrowserFailurePrefix) + std::string(reason);
}

}  // namespace

void PendingFetch::Finish(TransportResponse answer) {
  {
    std::lock_guard lock(mutex);
    if (done) return;
    response = std::move(answer);
    done = true;
  }
  done_changed.notify_all();
}

void FetchBridge::ready() {
  emit scriptReady();
}

void FetchBridge::answer(int id, int status, const QString& status_text, const QString& url,
                         const QString& headers, const QString& body_base64,
                         const QString& document_cookie, const QString& error) {
  emit answered(id, status, status_text, url, headers, body_base64, document_cookie, error);
}

FetchPage::FetchPage(QWebEngineProfile* profile, BrowserTransportOptions options)
    : profile_(profile), options_(std::move(options)) {
  cookies_ = new CookieMirror(profile_, this);
  connect(cookies_, &CookieMirror::changed, this, &FetchPage::OnCookiesChanged);
  quiet_.setSingleShot(true);
  connect(&quiet_, &QTimer::timeout, this, &FetchPage::Settled);
  origin_cap_.setSingleShot(true);
  connect(&origin_cap_, &QTimer::timeout, this, &FetchPage::Settled);
}

FetchPage::~FetchPage() {
  for (auto& [id, call] : calls_) {
    if (call.script_page) delete call.script_page.data();
    TransportResponse stopped;
    stopped.error = TransportError::kStopped;
    call.pending->Finish(std::move(stopped));
  }
  calls_.clear();
  delete page_;  // before the channel and the bridge it refers to
  page_ = nullptr;
}

void FetchPage::OpenOrigin() {
  if (page_ == nullptr) {
    page_ = new HiddenPage(profile_, this);
    ++open_pages_;
    // A proxy that asks for credentials gets those of the proxy setting; without them the
    // request fails.
    AnswerProxyCredentials(*page_, {options_.proxy_user, options_.proxy_password});
    channel_ = new QWebChannel(this);
    bridge_ = new FetchBridge(this);
    channel_->registerObject(QStringLiteral("qinghe"), bridge_);
    page_->setWebChannel(channel_, QWebEngineScript::ApplicationWorld);
    QWebEngineScript script;
    script.setName(QStringLiteral("qinghe-fetch"));
    script.setSourceCode(ResourceText(QStringLiteral(":/qtwebchannel/qwebchannel.js")) +
                         ResourceText(QStringLiteral(":/qinghe/fetch_bridge.js")));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(false);
    page_->scripts().insert(script);
    connect(bridge_, &FetchBridge::scriptReady, this, [this] {
      script_ready_ = true;
      SendWaiting();
    });
    connect(bridge_, &FetchBridge::answered, this, &FetchPage::OnAnswer);
    connect(page_, &QWebEnginePage::loadStarted, this, &FetchPage::OnPageLoadStarted);
    connect(page_, &QWebEnginePage::loadFinished, this, &FetchPage::OnOriginLoaded);
    page_->settings()->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
  }
  origin_ = OriginState::kLoading;
  script_ready_ = false;
  page_->load(QUrl(QString::fromStdString(options_.page_origin)));
}

void FetchPage::OnPageLoadStarted() {
  // A new document replaces the one the requests were made from: a fetch of the old document
  // never answers, so it is made again from the new one once that has settled. (The new
  // document's script holds its answers until its channel is connected.)
  origin_ = OriginState::kLoading;
  quiet_.stop();
  origin_cap_.stop();
  for (auto& [id, call] : calls_) {
    if (!call.script_page) call.sent = false;
  }
}

void FetchPage::OnOriginLoaded(bool ok) {
  if (origin_ != OriginState::kLoading) return;
  if (!ok && ++failed_loads_ <= kMaxFailedLoads) {
    page_->load(QUrl(QString::fromStdString(options_.page_origin)));
    return;
  }
  if (!ok) {
    failed_loads_ = 0;
    origin_ = OriginState::kClosed;
    std::vector<int> unsent;
    for (const auto& [id, call] : calls_) {
      if (!call.sent) unsent.push_back(id);
    }
    for (const int id : unsent) {
      Fail(id, TransportError::kSendFailed, Prefixed("无法打开页面 " + options_.page_origin));
    }
    return;
  }
  failed_loads_ = 0;
  origin_ = OriginState::kSettling;
  quiet_.start(kNoCookieQuiet);
  origin_cap_.start(options_.origin_wait);
}

void FetchPage::OnCookiesChanged() {
  if (origin_ == OriginState::kSettling) quiet_.start(kCookieQuiet);
}

void FetchPage::Settled() {
  if (origin_ != OriginState::kSettling) return;
  quiet_.stop();
  origin_cap_.stop();
  origin_ = OriginState::kReady;
  SendWaiting();
}

void FetchPage::SendWaiting() {
  if (origin_ != OriginState::kReady || !script_ready_) return;
  std::vector<int> waiting;
  for (const auto& [id, call] : calls_) {
    if (!call.sent && !call.script_page) waiting.push_back(id);
  }
  for (const int id : waiting) Send(id);
}

void FetchPage::Start(TransportRequest request, std::shared_ptr<PendingFetch> pending) {
  const int id = next_id_++;
  Call& call = calls_[id];
  call.request = std::move(request);
  call.pending = std::move(pending);
  call.deadline = std::make_unique<QTimer>();
  call.deadline->setSingleShot(true);
  call.deadline->setInterval(TimeLimitOf(call.request, options_.default_timeout));
  connect(call.deadline.get(), &QTimer::timeout, this,
          [this, id] { Fail(id, TransportError::kNoResponse, Prefixed("请求超时")); });
  call.deadline->start();
  if (origin_ == OriginState::kClosed) OpenOrigin();
  SendWaiting();
}

void FetchPage::Send(int id) {
  Call& call = calls_.at(id);
  const TransportRequest& request = call.request;
  QJsonObject headers;
  for (const HeaderField& field : request.headers) {
    if (PageMaySend(field.name)) {
      headers.insert(QString::fromStdString(field.name), QString::fromStdString(field.value));
    }
  }
  const std::string method = Lower(request.method);
  const bool with_body =
      method != "get" && method != "head" && (!request.body.empty() || method == "post");
  QJsonObject spec;
  spec.insert(QStringLiteral("url"), QString::fromStdString(request.url));
  spec.insert(QStringLiteral("method"), QString::fromStdString(request.method));
  spec.insert(QStringLiteral("headers"), headers);
  spec.insert(QStringLiteral("redirect"),
              request.follow_redirects ? QStringLiteral("follow") : QStringLiteral("manual"));
  spec.insert(
      QStringLiteral("body"),
      with_body
          ? QJsonValue(QString::fromLatin1(QByteArray::fromStdString(request.body).toBase64()))
          : QJsonValue(QJsonValue::Null));
  spec.insert(QStringLiteral("maxBytes"), static_cast<double>(request.max_body_bytes));
  const QString script =
      QStringLiteral("qingheFetch(%1, %2);")
          .arg(id)
          .arg(QString::fromUtf8(QJsonDocument(spec).toJson(QJsonDocument::Compact)));
  call.sent = true;
  page_->runJavaScript(script, QWebEngineScript::ApplicationWorld);
}

void FetchPage::OnAnswer(int id, int status, const QString& status_text, const QString& url,
                         const QString& headers, const QString& body_base64,
                         const QString& document_cookie, const QString& error) {
  const auto it = calls_.find(id);
  if (it == calls_.end() || !it->second.sent) return;
  Call& call = it->second;
  if (!error.isEmpty()) {
    if (error == QStringLiteral("too-large")) {
      Fail(id, TransportError::kBodyTooLarge, {});
    } else {
      Fail(id, TransportError::kSendFailed, Prefixed(error.toStdString()));
    }
    return;
  }

  TransportResponse response;
  response.status = status;
  if (status == 0 && !call.request.follow_redirects) response.status = 302;
  response.status_line = "HTTP/1.1 " + std::to_string(response.status);
  if (!status_text.isEmpty()) response.status_line += " " + status_text.toStdString();
  response.final_url = url.isEmpty() ? call.request.url : url.toStdString();
  for (const QString& line : headers.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    response.header_lines.push_back(line.toStdString());
  }
  response.body = QByteArray::fromBase64(body_base64.toLatin1()).toStdString();

  if (options_.run_script_pages && IsScriptPage(HeaderValue(response.header_lines, "content-type"),
                                                response.body, response.final_url)) {
    if (call.script_pages < options_.max_script_pages) {
      ++call.script_pages;
      call.sent = false;
      RunScriptPage(id, response.body, QString::fromStdString(response.final_url));
      return;
    }
    Fail(id, TransportError::kReadFailed,
         Prefixed("应答页面的脚本运行" + std::to_string(call.script_pages) + "次后仍未放行"));
    return;
  }

  const std::vector<std::string> cookie_lines = BrowserCookieLines(
      cookies_->Cookies(), call.request.url, document_cookie.toStdString(), std::time(nullptr));
  response.header_lines.insert(response.header_lines.end(), cookie_lines.begin(),
                               cookie_lines.end());
  Finish(id, std::move(response));
}

void FetchPage::RunScriptPage(int id, const std::string& body, const QString& address) {
  Call& call = calls_.at(id);
  auto* page = new ScriptPage(profile_, options_.script_page_wait, this);
  AnswerProxyCredentials(*page, {options_.proxy_user, options_.proxy_password});
  call.script_page = page;
  ++open_pages_;
  connect(page, &ScriptPage::finished, this, [this, id, page](bool done) {
    --open_pages_;
    page->disconnect(this);
    page->deleteLater();
    const auto it = calls_.find(id);
    if (it == calls_.end()) return;
    it->second.script_page = nullptr;
    if (!done) {
      Fail(id, TransportError::kNoResponse, Prefixed("应答页面的脚本未在限时内完成"));
      return;
    }
    it->second.deadline->start();  // the resent call gets its full time again
    if (origin_ == OriginState::kReady && script_ready_) Send(id);
  });
  page->Show(QString::fromUtf8(body.data(), static_cast<qsizetype>(body.size())), QUrl(address));
}

void FetchPage::AbortScript(int id) {
  const auto it = calls_.find(id);
  if (it == calls_.end() || !it->second.script_page) return;
  ScriptPage* page = it->second.script_page;
  it->second.script_page = nullptr;
  page->disconnect(this);
  page->deleteLater();
  --open_pages_;
}

void FetchPage::Abort(const std::shared_ptr<PendingFetch>& pending) {
  for (auto it = calls_.begin(); it != calls_.end(); ++it) {
    if (it->second.pending != pending) continue;
    if (it->second.sent && page_ != nullptr) {
      page_->runJavaScript(QStringLiteral("qingheAbort(%1);").arg(it->first),
                           QWebEngineScript::ApplicationWorld);
    }
    AbortScript(it->first);
    QTimer* deadline = it->second.deadline.release();
    deadline->stop();
    deadline->deleteLater();
    calls_.erase(it);
    return;
  }
}

void FetchPage::Fail(int id, TransportError error, const std::string& reason) {
  const auto it = calls_.find(id);
  if (it == calls_.end()) return;
  if (it->second.sent && page_ != nullptr) {
    page_->runJavaScript(QStringLiteral("qingheAbort(%1);").arg(id),
                         QWebEngineScript::ApplicationWorld);
  }
  TransportResponse response;
  response.error = error;
  // Behind a proxy the page cannot tell the proxy's refusal from the marketplace's silence;
  // the proxy is named so the user looks there first.
  const std::string said =
      error == TransportError::kSendFailed && !options_.proxy_server.empty()
          ? ProxyFailureText(options_.proxy_server, std::string(kProxyUnusableText) + reason)
          : reason;
  response.error_detail = said;
  response.failure_reason = said;
  Finish(id, std::move(response));
}

void FetchPage::Finish(int id, TransportResponse response) {
  const auto it = calls_.find(id);
  if (it == calls_.end()) return;
  AbortScript(id);
  const std::shared_ptr<PendingFetch> pending = it->second.pending;
  // The deadline may be the sender of the signal being handled.
  QTimer* deadline = it->second.deadline.release();
  deadline->stop();
  deadline->deleteLater();
  calls_.erase(it);
  pending->Finish(std::move(response));
}

}  // namespace qinghe
