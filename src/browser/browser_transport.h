#pragma once

// The browser transport: every marketplace request made by a hidden page of the embedded
// browser, so the TLS handshake, every cookie (HttpOnly and script-set ones), the User-Agent,
// the client hints and the Sec-Fetch-* headers are the browser's own.
//
// One hidden page per transport, on the given profile, opened on the marketplace's page origin.
// The page's own scripts run there and keep their cookies fresh. Each request is made by the
// page as fetch(url, {credentials: "include"}) with the request's headers that a page may set;
// the answer (status, final address, headers a page may read, body bytes) comes back through
// Qt WebChannel. The cookies the browser holds for the request's host after the answer are
// added to it as Set-Cookie lines, so the request routines merge them into the session as they
// merge any answer's cookies.
//
// Perform may be called from any thread but the page's own: the request is handed to the
// page's thread and the caller waits for its answer, or for its stop, which aborts the fetch.

#include <chrono>
#include <memory>
#include <string>

#include "web/http_transport.h"

class QWebEngineProfile;

namespace qinghe {

class FetchPage;

struct BrowserTransportOptions {
  // The page the requests are made from: "https://h5.m.taobao.com/" on the marketplace.
  std::string page_origin;
  // How long the first request waits for the origin page to load and its scripts to settle.
  std::chrono::milliseconds origin_wait{3000};
  // An answer that is an HTML page with a script is shown in a hidden page so the script runs,
  // then the call is resent: at most this many such pages per call, each given this long.
  int max_script_pages = 2;
  std::chrono::milliseconds script_page_wait{10000};
  // Tests turn the script-page step off to show that it is needed.
  bool run_script_pages = true;
  // A request without time limits of its own ends after this long.
  std::chrono::milliseconds default_timeout{60000};
  // The proxy the browser was started with (scheme://host:port; empty: none), for the words of
  // a failure, and the credentials the page answers the proxy's request for them with.
  std::string proxy_server;
  std::string proxy_user;
  std::string proxy_password;
};

class BrowserTransport final : public Transport {
 public:
  // Made on the thread the profile lives on (the Qt GUI thread); `profile` outlives it.
  BrowserTransport(QWebEngineProfile* profile, BrowserTransportOptions options);
  // On the same thread, after every caller of Perform has returned. Closes the hidden page.
  ~BrowserTransport() override;

  TransportResponse Perform(const TransportRequest& request) override;

  // How many hidden pages are open now (the fetching page, and a script page while one runs).
  int OpenPages() const;

 private:
  FetchPage* page_;  // owned; lives on the profile's thread
};

// The text of a failure on the browser's side, for the log ("内置浏览器：…").
inline constexpr const char* kBrowserFailurePrefix = "内置浏览器：";

}  // namespace qinghe
