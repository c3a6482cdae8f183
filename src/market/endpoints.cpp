/*
 * Holds the marketplace addresses and checks which addresses belong to the marketplace. ForMarket
 * and WithMarketBase build the set of origins, either the defaults or one base copied into every
 * marketplace field. Origin looks up a field by a route's host name. IsMarketCheckAddress and
 * HostOfUrl read URLs without going to the network.
 */
#include "market/endpoints.h"

#include <optional>

#include "web/url_parts.h"

namespace qinghe {
namespace {

// The registrable domain every marketplace host belongs to.
constexpr std::string_view kMarketDomain = "taobao.com";

}  // namespace

Endpoints Endpoints::ForMarket(std::string_view market) {
  return market.empty() ? Endpoints{} : WithMarketBase(market);
}

Endpoints Endpoints::WithMarketBase(std::string_view base) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  // Starts from the defaults, so notice and user_agent keep their default values.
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

bool IsMarketCheckAddress(std::string_view url, std::string_view market_origin) {
  const std::optional<UrlParts> parts = SplitUrl(url);
  if (!parts) return false;
  if (parts->scheme == "https" &&
      (parts->host == kMarketDomain || parts->host.ends_with("." + std::string(kMarketDomain)))) {
    return true;
  }
  const std::optional<UrlParts> market = SplitUrl(market_origin);
  // An origin that does not split gives false, so an empty market origin allows only the https
  // marketplace domain.
  return market && parts->scheme == market->scheme && parts->host == market->host &&
         parts->port == market->port;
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
