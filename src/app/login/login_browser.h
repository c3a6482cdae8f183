#pragma once

#include <QObject>
#include <QUrl>
#include <vector>

#include "market/browser_cookies.h"

class QWidget;

namespace qinghe {

// The embedded browser of the login window as the login flow sees it: an address that can be
// read and set, an event after every completed navigation, and every cookie the browser holds
// (HttpOnly ones included). The window uses the WebEngine browser (login_web_browser.h); tests
// of the flow use a scripted one.
class LoginBrowser : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~LoginBrowser() override = default;

  // The page shown now; after a completed navigation, the page it reached.
  virtual QUrl Address() const = 0;
  // Starts a navigation to `address`.
  virtual void SetAddress(const QUrl& address) = 0;
  // Every cookie the browser holds now, whatever its site.
  virtual std::vector<BrowserCookie> Cookies() const = 0;
  // The widget to place in the window (超文本浏览框1); nullptr when the browser has none.
  virtual QWidget* View() = 0;

 signals:
  // A navigation has completed; Address() now holds the page reached.
  void navigationCompleted();
  // The browser stored, replaced or removed a cookie.
  void cookiesChanged();
};

}  // namespace qinghe
