#pragma once

#include <string>
#include <string_view>

namespace qinghe {

// The one browser every request of the program presents itself as: gateway calls, the shop
// search, picture downloads and the embedded browser. The gateway ties a passed security check
// to the browser that passed it, so a call that says it comes from another browser than the
// window's would be challenged again. A current desktop browser, as the marketplace's pages
// expect; the settings may replace it (Endpoints::user_agent).
inline constexpr std::string_view kDesktopUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/142.0.0.0 Safari/537.36";

// The User-Agent of the program now: kDesktopUserAgent unless the settings replaced it. Request
// parameters take it as their default when they are made.
std::string BrowserUserAgent();
// Replaces the program's User-Agent; an empty or blank text goes back to kDesktopUserAgent.
void SetBrowserUserAgent(std::string_view user_agent);

// The page a gateway call says it was made from: the marketplace's mobile pages call the
// gateway, never the gateway itself.
inline constexpr std::string_view kGatewayReferer = "https://h5.m.taobao.com/";

}  // namespace qinghe
