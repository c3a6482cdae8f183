/*
 * Tests how cookies are picked from a browser cookie jar for one host and path, path matching by
 * RFC 6265, the marketplace endpoint defaults with their single-base override, and which URLs may
 * carry login cookies. ReadBrowserCookies takes the jar, a host, an optional request path and an
 * optional current time. It returns one "name=value; ..." header string, and the expectations fix
 * its order: cookies with longer paths first, then jar order. Cookie() builds each jar entry, so
 * the cases only spell out what differs from a root-path, host-only cookie.
 */
#include <gtest/gtest.h>

#include <vector>

#include "market/browser_cookies.h"
#include "market/endpoints.h"

namespace qinghe {
namespace {

// By default the path is "/" and the cookie is host-only. Secure, HttpOnly and expiry keep the
// defaults of BrowserCookie and are set by hand where a case needs them.
BrowserCookie Cookie(const char* name, const char* value, const char* domain,
                     const char* path = "/", bool host_only = true) {
  BrowserCookie c;
  c.name = name;
  c.value = value;
  c.domain = domain;
  c.path = path;
  c.host_only = host_only;
  return c;
}

TEST(ReadBrowserCookies, SelectsTheSiteCookiesAsAnHttpsRequestWould) {
  std::vector<BrowserCookie> jar = {
      Cookie("t", "1", ".taobao.com"),                   // domain cookie for every subdomain
      Cookie("host", "2", "m.taobao.com"),               // host-only, this host
      Cookie("other", "3", "login.m.taobao.com"),        // host-only, another host
      Cookie("sub", "4", "x.m.taobao.com", "/", false),  // domain cookie of a subdomain
      Cookie("evil", "5", ".obao.com"),                  // suffix without a dot boundary
      Cookie("deep", "6", ".taobao.com", "/h5"),         // a path the site root does not match
      Cookie("upper", "7", ".TaoBao.COM"),               // domains compare without case
      Cookie("parent", "8", "taobao.com", "/", false),   // domain cookie stored without a dot
  };
  BrowserCookie secure = Cookie("_m_h5_tk", "abc_1", ".taobao.com");
  secure.secure = true;
  secure.http_only = true;
  jar.push_back(secure);
  BrowserCookie expired = Cookie("old", "9", ".taobao.com");
  expired.expires = 100;
  jar.push_back(expired);

  // At time 1000 the cookie expiring at 100 is dropped. "other", "sub", "evil" and "deep" do not
  // match host m.taobao.com at path "/". The secure HttpOnly token cookie is still taken, because
  // the request is judged as https.
  EXPECT_EQ(ReadBrowserCookies(jar, "m.taobao.com", "/", 1000),
            "t=1; host=2; upper=7; parent=8; _m_h5_tk=abc_1");
  // Without a clock the expiry is not judged.
  EXPECT_EQ(ReadBrowserCookies(jar, "M.TAOBAO.COM"),
            "t=1; host=2; upper=7; parent=8; _m_h5_tk=abc_1; old=9");
  // Longer paths come first.
  EXPECT_EQ(ReadBrowserCookies(jar, "m.taobao.com", "/h5/x", 1000),
            "deep=6; t=1; host=2; upper=7; parent=8; _m_h5_tk=abc_1");
  // An empty jar gives an empty string, not an error.
  EXPECT_EQ(ReadBrowserCookies({}, "m.taobao.com"), "");
}

TEST(ReadBrowserCookies, IpHostsTakeOnlyTheirOwnCookies) {
  const std::vector<BrowserCookie> jar = {Cookie("a", "1", "127.0.0.1"), Cookie("b", "2", ".0.0.1"),
                                          Cookie("c", "3", "0.0.1", "/", false)};
  // For an IP address host only an exact domain match counts. "b" and "c" end with the address's
  // last labels, but neither is taken.
  EXPECT_EQ(ReadBrowserCookies(jar, "127.0.0.1"), "a=1");
}

TEST(CookiePathMatches, FollowsRfc6265) {
  EXPECT_TRUE(CookiePathMatches("/", "/"));
  EXPECT_TRUE(CookiePathMatches("/h5/a", "/h5"));
  EXPECT_TRUE(CookiePathMatches("/h5/a", "/h5/"));
  EXPECT_FALSE(CookiePathMatches("/h5x", "/h5"));
  EXPECT_FALSE(CookiePathMatches("/", "/h5"));
  // An empty request path matches "/", so it is treated as the root.
  EXPECT_TRUE(CookiePathMatches("", "/"));
}

TEST(Endpoints, DefaultsAreTheRealHostsAndOneBaseReplacesThemAll) {
  const Endpoints real;
  EXPECT_EQ(real.h5_api, "https://h5api.m.taobao.com");
  EXPECT_EQ(real.shop_search, "https://shop.m.taobao.com");
  EXPECT_EQ(real.MobileSiteHost(), "m.taobao.com");
  EXPECT_TRUE(real.notice.empty());

  // The trailing slash of the base is dropped, and every listed origin becomes that same origin.
  // MobileSiteHost then gives the bare host, without scheme or port.
  const Endpoints sim = Endpoints::WithMarketBase("http://127.0.0.1:8080/");
  for (const std::string* origin : {&sim.h5_api, &sim.login, &sim.mobile_site, &sim.main,
                                    &sim.h5_pages, &sim.shop_search, &sim.item_page}) {
    EXPECT_EQ(*origin, "http://127.0.0.1:8080");
  }
  EXPECT_EQ(sim.MobileSiteHost(), "127.0.0.1");
  // The user part and the port are removed, but the brackets of an IPv6 host are kept.
  EXPECT_EQ(HostOfUrl("https://user@[::1]:99/x"), "[::1]");
}

TEST(Endpoints, LoginCookiesTravelOverHttpsOrToThisMachineOnly) {
  const struct {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://shop.m.taobao.com/shop/x", true},
      {"HTTPS://shop.m.taobao.com/", true},
      {"http://shop.m.taobao.com/shop/x", false},
      {"http://127.0.0.1:8080/shop/x", true},
      {"http://127.1.2.3/", true},
      {"http://localhost:9/", true},
      {"http://[::1]:9/", true},
      {"http://127.evil.example/", false},
      {"http://user@127.0.0.1.evil.example/", false},
      {"ftp://127.0.0.1/", false},
      // Reaches this machine, but not by a loopback name: no login in clear text.
      {"http://[::ffff:127.0.0.1]:9/", false},
      {"http://[::ffff:7f00:1]:9/", false},
      {"http://0.0.0.0:9/", false},
      {"http://[0:0:0:0:0:0:0:1]:9/", true},
      {"http://LOCALHOST:9/", true},
      {"http://127.0.0.1.nip.io/", false},
      {"http://128.0.0.1/", false},
      {"shop.m.taobao.com/x", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CookiesMayTravelTo(c.url), c.allowed) << c.url;
  }
}

}  // namespace
}  // namespace qinghe
