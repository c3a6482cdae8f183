#include "web/cookie_travel.h"

#include <arpa/inet.h>
#include <libpsl.h>
#include <netinet/in.h>

#include <optional>
#include <string>

#include "web/url_parts.h"

namespace qinghe {
namespace {

// The public suffix list of the system (the publicsuffix package), else the one built into
// libpsl; loaded once and kept for the process.
const psl_ctx_t* PublicSuffixes() {
  static const psl_ctx_t* const list = [] {
    const psl_ctx_t* latest = psl_latest(nullptr);
    return latest != nullptr ? latest : psl_builtin();
  }();
  return list;
}

std::string Unbracketed(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  return std::string(host);
}

bool IsIpAddress(std::string_view host) {
  const std::string bare = Unbracketed(host);
  in_addr v4{};
  in6_addr v6{};
  return inet_pton(AF_INET, bare.c_str(), &v4) == 1 || inet_pton(AF_INET6, bare.c_str(), &v6) == 1;
}

// The site of a host: its registrable domain; the host itself for an IP address, a one-label
// name or a name the list knows no registrable part of.
std::string SiteOf(const std::string& host) {
  if (IsIpAddress(host) || host.find('.') == std::string::npos) return host;
  const psl_ctx_t* list = PublicSuffixes();
  const char* domain = list != nullptr ? psl_registrable_domain(list, host.c_str()) : nullptr;
  return domain != nullptr ? std::string(domain) : host;
}

}  // namespace

bool IsLoopbackHost(std::string_view host) {
  if (host.empty()) return false;
  if (host == "localhost") return true;
  const std::string bare = Unbracketed(host);
  in_addr v4{};
  if (host.front() != '[' && inet_pton(AF_INET, bare.c_str(), &v4) == 1) {
    return (ntohl(v4.s_addr) >> 24) == 127;
  }
  in6_addr v6{};
  if (host.front() == '[' && inet_pton(AF_INET6, bare.c_str(), &v6) == 1) {
    return IN6_IS_ADDR_LOOPBACK(&v6);
  }
  return false;
}

bool CookiesMayTravelTo(std::string_view url) {
  const std::optional<UrlParts> parts = SplitUrl(url);
  if (!parts) return false;
  return parts->scheme == "https" || IsLoopbackHost(parts->host);
}

bool SameSite(std::string_view url_a, std::string_view url_b) {
  const std::optional<UrlParts> a = SplitUrl(url_a);
  const std::optional<UrlParts> b = SplitUrl(url_b);
  return a && b && SiteOf(a->host) == SiteOf(b->host);
}

bool CookieDomainAcceptable(std::string_view host, std::string_view domain) {
  if (domain.empty() || host.empty()) return false;
  if (host == domain) return true;
  if (IsIpAddress(host)) return false;
  const psl_ctx_t* list = PublicSuffixes();
  if (list == nullptr) return false;
  const std::string host_text(host);
  const std::string domain_text(domain);
  return psl_is_cookie_domain_acceptable(list, host_text.c_str(), domain_text.c_str()) != 0;
}

}  // namespace qinghe
