#pragma once

#include <chrono>
#include <string>

namespace qinghe {

// How a BrowserTransport and its hidden fetching page (fetch_page.h) make requests.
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

// The text of a failure on the browser's side, for the log ("内置浏览器：…").
inline constexpr const char* kBrowserFailurePrefix = "内置浏览器：";

}  // namespace qinghe
