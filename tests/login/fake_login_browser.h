#pragma once

#include <QUrl>
#include <vector>

#include "app/login/login_browser.h"

namespace qinghe::testing {

// A scripted browser: the test says which cookies it holds and when a navigation completes;
// every address the window asks for is recorded and nothing loads by itself.
class FakeLoginBrowser : public LoginBrowser {
 public:
  QUrl Address() const override { return address_; }
  void SetAddress(const QUrl& address) override { requested.push_back(address); }
  std::vector<BrowserCookie> Cookies() const override { return cookies; }
  QWidget* View() override { return nullptr; }

  // The browser arrives at `address`.
  void Complete(const QUrl& address) {
    address_ = address;
    emit navigationCompleted();
  }

  std::vector<BrowserCookie> cookies;
  std::vector<QUrl> requested;

 private:
  QUrl address_;
};

inline BrowserCookie HostCookie(std::string name, std::string value, bool http_only = false) {
  BrowserCookie cookie;
  cookie.name = std::move(name);
  cookie.value = std::move(value);
  cookie.domain = "127.0.0.1";
  cookie.http_only = http_only;
  return cookie;
}

}  // namespace qinghe::testing
