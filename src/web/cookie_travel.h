#pragma once

#include <string_view>

namespace qinghe {

// Where the login may go. The session's cookies are the user's marketplace login: they travel
// over https, and over plain http only to this machine, where tests and the demo run the
// simulated marketplace. The same holds for cookies coming back: an answer from an address the
// login may not travel to changes nothing in it.

// A host of this machine by its address or name: 127.0.0.0/8, [::1] or "localhost". Other
// spellings that also reach this machine (an IPv4-mapped IPv6 address such as
// [::ffff:127.0.0.1], 0.0.0.0) are not counted: they are not loopback by name, and a plain-http
// request to them gets no cookies.
bool IsLoopbackHost(std::string_view host);

// Whether the login cookies may be sent to `url`: https anywhere, plain http only to a loopback
// host. Anything that is not an http or https address: no.
bool CookiesMayTravelTo(std::string_view url);

// Whether two addresses belong to the same site: the same registrable domain by the public
// suffix list ("h5api.m.taobao.com" and "login.taobao.com" do, "taobao.com" and "evil.com" do
// not); an IP address or a one-label name is a site of its own.
bool SameSite(std::string_view url_a, std::string_view url_b);

// Whether a cookie's Domain attribute may be set by `host`: the host itself, or a parent
// domain of it that is not a public suffix ("taobao.com" from "h5api.m.taobao.com", never
// "com"); an IP address only names itself.
bool CookieDomainAcceptable(std::string_view host, std::string_view domain);

}  // namespace qinghe
