/*
 * Builds a Cookie header value for a request. Cookies are dropped when they are blank, expired, or
 * fail the domain or path match. The rest are ordered longest path first and joined as
 * "name=value; name=value". Hosts and domains compare without regard to case.
 */
#include "market/browser_cookies.h"

#include <algorithm>
#include <cctype>

namespace qinghe {
namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// An IPv4 literal or a bracketed/colon IPv6 literal: such hosts only match host-only.
bool IsIpAddress(std::string_view host) {
  if (host.find(':') != std::string_view::npos) return true;
  if (host.empty()) return false;
  return std::all_of(host.begin(), host.end(), [](char c) {
    return c == '.' || std::isdigit(static_cast<unsigned char>(c));
  });
}

}  // namespace

bool CookieDomainMatches(std::string_view host_in, const BrowserCookie& cookie) {
  const std::string host = Lower(host_in);
  std::string_view domain_in = cookie.domain;
  const bool dotted = !domain_in.empty() && domain_in.front() == '.';
  if (dotted) domain_in.remove_prefix(1);
  const std::string domain = Lower(domain_in);
  if (domain.empty() || host.empty()) return false;
  if (host == domain) return true;
  if (!dotted && cookie.host_only) return false;
  return host.size() > domain.size() && host.ends_with(domain) &&
         host[host.size() - domain.size() - 1] == '.' && !IsIpAddress(host);
}

bool CookiePathMatches(std::string_view request_path, std::string_view cookie_path) {
  // A missing or relative path counts as "/".
  if (request_path.empty() || request_path.front() != '/') request_path = "/";
  if (cookie_path.empty() || cookie_path.front() != '/') cookie_path = "/";
  if (request_path == cookie_path) return true;
  if (!request_path.starts_with(cookie_path)) return false;
  // Cookie path "/shop" matches "/shop/list" but not "/shopping". A cookie path ending in "/"
  // matches any request path that starts with it.
  return cookie_path.back() == '/' || request_path[cookie_path.size()] == '/';
}

std::string ReadBrowserCookies(const std::vector<BrowserCookie>& cookies, std::string_view host,
                               std::string_view path, std::int64_t now) {
  std::vector<const BrowserCookie*> chosen;
  for (const BrowserCookie& c : cookies) {
    if (c.name.empty() && c.value.empty()) continue;
    // A `now` of 0 turns off the expiry check, and an `expires` of 0 never expires.
    if (now != 0 && c.expires != 0 && c.expires <= now) continue;
    if (!CookieDomainMatches(host, c) || !CookiePathMatches(path, c.path)) continue;
    chosen.push_back(&c);
  }
  // The stable sort keeps the input order among cookies with equally long paths.
  std::stable_sort(chosen.begin(), chosen.end(),
                   [](const BrowserCookie* a, const BrowserCookie* b) {
                     return a->path.size() > b->path.size();
                   });
  std::string text;
  for (const BrowserCookie* c : chosen) {
    if (!text.empty()) text += "; ";
    text += c->name;
    text += '=';
    text += c->value;
  }
  return text;
}

}  // namespace qinghe
