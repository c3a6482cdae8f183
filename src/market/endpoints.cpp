#include "market/endpoints.h"

#include <cctype>

namespace qinghe {

Endpoints Endpoints::WithMarketBase(std::string_view base) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  Endpoints e;
  const std::string origin(base);
  e.h5_api = origin;
  e.login = origin;
  e.mobile_site = origin;
  e.main = origin;
  e.h5_pages = origin;
  e.shop_search = origin;
  e.shop_search_pc = origin;
  e.item_page = origin;
  return e;
}

std::string Endpoints::MobileSiteHost() const {
  return HostOfUrl(mobile_site);
}

std::string Endpoints::Origin(std::string_view host_name) const {
  if (host_name == "shop_search") return shop_search;
  if (host_name == "shop_search_pc") return shop_search_pc;
  if (host_name == "h5_api") return h5_api;
  if (host_name == "item_page") return item_page;
  return {};
}

bool CookiesMayTravelTo(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return false;
  std::string scheme(url.substr(0, scheme_end));
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme == "https") return true;
  if (scheme != "http") return false;
  const std::string host = HostOfUrl(url);
  const bool ipv4_loopback =
      host.starts_with("127.") && host.find_first_not_of("0123456789.") == std::string::npos;
  return ipv4_loopback || host == "[::1]" || host == "localhost";
}

std::string HostOfUrl(std::string_view url) {
  if (const auto scheme_end = url.find("://"); scheme_end != std::string_view::npos) {
    url.remove_prefix(scheme_end + 3);
  }
  url = url.substr(0, url.find_first_of("/?#"));
  if (const auto at = url.rfind('@'); at != std::string_view::npos) url.remove_prefix(at + 1);
  if (!url.empty() && url.front() == '[') {  // bracketed IPv6 literal keeps its brackets
    const auto close = url.find(']');
    return std::string(url.substr(0, close == std::string_view::npos ? url.size() : close + 1));
  }
  return std::string(url.substr(0, url.find(':')));
}

}  // namespace qinghe
