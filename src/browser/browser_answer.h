#pragma once

// What the browser transport makes of a page's answer, apart from the page itself: whether the
// answer is a page whose script has to run before the call can succeed, and the Set-Cookie lines
// that carry the browser's cookies for the request back to the request routines.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "market/browser_cookies.h"

namespace qinghe {

// Whether an answer is an HTML page with a script that is neither a login page nor a security
// check: the marketplace answers a call so when its script has to set a cookie (x5sec) first.
// JSON and jsonp answers are never such pages.
bool IsScriptPage(std::string_view content_type, std::string_view body, std::string_view final_url);

// The "Set-Cookie: ..." header lines of the cookies the browser holds for `url`: the held
// cookies that match its host and path and have not expired at `now` (Unix seconds), each with
// its Domain (domain cookies), Path, expiry, Secure and HttpOnly; then the name=value pairs of
// `document_cookie` (what the page's scripts see right after the answer, which may be newer
// than the held copy) for names not already given with that value.
std::vector<std::string> BrowserCookieLines(const std::vector<BrowserCookie>& held,
                                            std::string_view url, std::string_view document_cookie,
                                            std::int64_t now);

// The path of an absolute URL ("/" when it has none), without query or fragment.
std::string PathOfUrl(std::string_view url);

}  // namespace qinghe
