#include "browser/script_page.h"

namespace qinghe {
namespace {

// How long a loaded script page may stay without leaving before it counts as done: its script
// has set what it sets by then.
constexpr std::chrono::milliseconds kQuietAfterLoad{500};

}  // namespace

ScriptPage::ScriptPage(QWebEngineProfile* profile, std::chrono::milliseconds limit, QObject* parent)
    : QWebEnginePage(profile, parent) {
  limit_.setSingleShot(true);
  limit_.setInterval(limit);
  connect(&limit_, &QTimer::timeout, this, [this] { Finish(false); });
  quiet_.setSingleShot(true);
  quiet_.setInterval(kQuietAfterLoad);
  connect(&quiet_, &QTimer::timeout, this, [this] { Finish(true); });
  connect(this, &QWebEnginePage::loadFinished, this, [this](bool /*ok*/) { quiet_.start(); });
}

void ScriptPage::Show(const QString& html, const QUrl& address) {
  address_ = address;
  own_load_pending_ = true;
  limit_.start();
  setHtml(html, address);
}

bool ScriptPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) {
  if (!is_main_frame) return false;
  if (own_load_pending_ && (url.scheme() == QStringLiteral("data") || url == address_)) {
    // The page's own load.
    own_load_pending_ = false;
    return QWebEnginePage::acceptNavigationRequest(url, type, is_main_frame);
  }
  // The script is sending the browser on: its work here is done.
  Finish(true);
  return false;
}

void ScriptPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel /*level*/,
                                          const QString& /*message*/, int /*line*/,
                                          const QString& /*source*/) {
  // A page may print its cookies to the console; nothing of it is kept.
}

void ScriptPage::Finish(bool done) {
  if (finished_) return;
  finished_ = true;
  limit_.stop();
  quiet_.stop();
  emit finished(done);
}

}  // namespace qinghe
