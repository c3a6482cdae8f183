#include "app/login/login_web_browser.h"

#include <QWebEnginePage>
#include <QWebEngineView>

#include "app/login/login_profile.h"
#include "browser/proxy_credentials.h"

namespace qinghe {
namespace {

class QuietPage : public QWebEnginePage {
 public:
  QuietPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

 protected:
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel /*level*/, const QString& /*message*/,
                                int /*line*/, const QString& /*source*/) override {}
};

}  // namespace

WebLoginBrowser::WebLoginBrowser(LoginProfile& profile)
    : profile_(profile), view_(new QWebEngineView()) {
  view_->setObjectName(QStringLiteral("超文本浏览框1"));
  // The page belongs to the view, so it goes before the profile, which outlives every window.
  // A view that was never taken in by a window goes with this browser.
  page_ = new QuietPage(profile_.Profile(), view_);
  view_->setPage(page_);
  AnswerProxyCredentials(*page_, profile_.ProxyLogin());
  connect(page_, &QWebEnginePage::loadFinished, this,
          [this](bool /*ok*/) { emit navigationCompleted(); });
  connect(&profile_, &LoginProfile::cookiesChanged, this, &LoginBrowser::cookiesChanged);
}

WebLoginBrowser::~WebLoginBrowser() {
  if (view_ && view_->parent() == nullptr) delete view_.data();
}

QUrl WebLoginBrowser::Address() const {
  return page_ ? page_->url() : QUrl();
}

void WebLoginBrowser::SetAddress(const QUrl& address) {
  if (page_) page_->setUrl(address);
}

std::vector<BrowserCookie> WebLoginBrowser::Cookies() const {
  return profile_.Cookies();
}

QWidget* WebLoginBrowser::View() {
  return view_;
}

}  // namespace qinghe
