#pragma once

#include <string>
#include <string_view>

#include "web/browser_identity.h"
#include "web/cookie_travel.h"

namespace qinghe {

// Every address the program talks to, as an origin ("scheme://host[:port]", no trailing "/").
// The defaults are the marketplace's real hosts with the schemes its pages and calls use; every
// request is built as origin + path, so one base URL (the simulated marketplace on loopback, for
// tests and the demo) replaces all marketplace hosts at once.
struct Endpoints {
  std::string h5_api = "https://h5api.m.taobao.com";             // signed gateway calls, token call
  std::string login = "https://login.m.taobao.com";              // mobile login page
  std::string mobile_site = "https://m.taobao.com";              // whose cookies make the session
  std::string main = "https://main.m.taobao.com";                // first account page
  std::string h5_pages = "https://h5.m.taobao.com";              // second account page
  std::string shop_search = "https://shop.m.taobao.com";         // shop search
  std::string shop_search_pc = "https://shopsearch.taobao.com";  // today's shop search page
  std::string item_page = "https://item.taobao.com";             // item page opened in the browser
  std::string notice;  // the maker's notice pages; empty skips the start-up notice checks
  // The browser every request and the embedded browser present themselves as (the settings
  // key "user_agent" replaces it).
  std::string user_agent = BrowserUserAgent();

  // The defaults with every marketplace origin replaced by `base` (a trailing "/" is dropped).
  // The notice origin is not a marketplace host and stays as it is.
  static Endpoints WithMarketBase(std::string_view base);
  // The addresses of a run: WithMarketBase(market) when a market is given (--market, --demo),
  // the marketplace's own hosts when it is empty.
  static Endpoints ForMarket(std::string_view market);

  // The host of the mobile site (no scheme, port or path), whose browser cookies form the
  // session cookie text.
  std::string MobileSiteHost() const;

  // The origin a route names as its host ("shop_search", "shop_search_pc", "h5_api",
  // "item_page"); empty for another name.
  std::string Origin(std::string_view host_name) const;
};

// Whether `url` may be opened as a security check in the browser that holds the login: an https
// address on the marketplace's own domain (taobao.com and its subdomains), or an address on the
// origin `market_origin` (the --market base, scheme, host and port alike). Anything else an
// answer names, whether a seller's text or a foreign host, is not opened.
bool IsMarketCheckAddress(std::string_view url, std::string_view market_origin);

// The host part of an origin or URL: "https://a.b:8080/x" gives "a.b"; a text without "://"
// is taken as starting with the host.
std::string HostOfUrl(std::string_view url);

}  // namespace qinghe
