#pragma once

// The login cookies as a file, for moving a login from the window to a server's workers:
// the Netscape cookies.txt layout that curl and browsers' export tools also read. One line per
// cookie, seven tab-separated fields: domain, "TRUE" when subdomains match too, path, "TRUE"
// when Secure, expiry in Unix seconds (0: a session cookie), name, value; "#HttpOnly_" before
// the domain marks an HttpOnly cookie; other lines starting with "#" and blank lines are
// comments. A file holding one line of plain cookie text ("name=value; ...") is read too, as
// earlier versions took it; its cookies have no domain.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "market/browser_cookies.h"

namespace qinghe {

// The cookies of a cookie file's text, or nothing with `error` saying what is wrong (which line
// and why). A file with no cookie at all is an error too.
std::optional<std::vector<BrowserCookie>> ParseCookieFile(std::string_view text,
                                                          std::string* error);

// The text of a cookie file holding `cookies` (those without a domain are left out).
std::string FormatCookieFile(const std::vector<BrowserCookie>& cookies);

// "name=value; ..." of every cookie, in order, for the session of the direct transport.
std::string CookieTextOf(const std::vector<BrowserCookie>& cookies);

}  // namespace qinghe
