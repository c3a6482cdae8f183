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

#include "browser/browser_transport_options.h"
#include "web/http_transport.h"

class QWebEngineProfile;

namespace qinghe {

class FetchPage;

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

}  // namespace qinghe
