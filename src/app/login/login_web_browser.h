#pragma once

#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "app/login/login_browser.h"

namespace qinghe {

class LoginProfile;

// The login window's browser on Qt WebEngine: a view (objectName 超文本浏览框1) showing a page of
// the run's profile. A completed navigation is a finished main-frame load, successful or not.
// The page's console messages are dropped: a page may print its cookies there.
class WebLoginBrowser : public LoginBrowser {
  Q_OBJECT

 public:
  // `profile` must outlive this browser. The view is made without a parent; the login window
  // takes it in.
  explicit WebLoginBrowser(LoginProfile& profile);
  ~WebLoginBrowser() override;

  QUrl Address() const override;
  void SetAddress(const QUrl& address) override;
  std::vector<BrowserCookie> Cookies() const override;
  QWidget* View() override;

  QWebEnginePage* Page() const { return page_; }

 private:
  LoginProfile& profile_;
  QPointer<QWebEngineView> view_;
  QPointer<QWebEnginePage> page_;
};

}  // namespace qinghe
