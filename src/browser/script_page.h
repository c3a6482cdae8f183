#pragma once

#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <chrono>

namespace qinghe {

// A hidden page that shows one answer page so that its script runs (it sets a cookie, then
// sends the browser back to the call). The page counts as done when its script leaves it (the
// navigation is declined: the caller resends the call itself), or when it has loaded and stayed
// quiet for a moment; it fails when neither happens within its time. Either way `finished` is
// emitted once.
class ScriptPage : public QWebEnginePage {
  Q_OBJECT

 public:
  ScriptPage(QWebEngineProfile* profile, std::chrono::milliseconds limit, QObject* parent);

  // Shows `html` as if it had come from `address`.
  void Show(const QString& html, const QUrl& address);

 signals:
  void finished(bool done);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                int line, const QString& source) override;

 private:
  void Finish(bool done);

  QTimer limit_;
  QTimer quiet_;
  QUrl address_;
  bool own_load_pending_ = false;
  bool finished_ = false;
};

}  // namespace qinghe
