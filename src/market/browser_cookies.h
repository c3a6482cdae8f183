#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qinghe {

// One cookie as a browser's cookie store holds it (the login window copies them out of its
// embedded browser).
struct BrowserCookie {
  std::string name;
  std::string value;
  // The Domain the cookie is stored for. A leading "." marks a domain cookie (sent to the
  // domain and every subdomain); without it the cookie is host-only unless `host_only` is false.
  std::string domain;
  std::string path = "/";
  bool host_only = true;
  bool secure = false;
  bool http_only = false;
  // Unix seconds after which the cookie is gone; 0 for a session cookie.
  std::int64_t expires = 0;
};

// The cookie text ("name=value" items joined by "; ") that a browser sends for
// "https://" + host + path: RFC 6265 domain and path matching, Secure and HttpOnly cookies
// included (every marketplace call goes over https and is not a script), expired cookies left
// out (`now` in Unix seconds; 0 skips the expiry test), longer paths first, the store's order
// otherwise.
std::string ReadBrowserCookies(const std::vector<BrowserCookie>& cookies, std::string_view host,
                               std::string_view path = "/", std::int64_t now = 0);

// RFC 6265 5.1.3 and 5.1.4, exposed for the login window and the tests.
bool CookieDomainMatches(std::string_view host, const BrowserCookie& cookie);
bool CookiePathMatches(std::string_view request_path, std::string_view cookie_path);

}  // namespace qinghe
