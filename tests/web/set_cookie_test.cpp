#include "web/set_cookie.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace qinghe {
namespace {

constexpr std::int64_t kNow = 1'700'000'000;  // 2023-11-14 22:13:20 UTC

using Kind = CookieDecision::Kind;

TEST(SetCookie, AttributesAreReadAsBrowsersReadThem) {
  const auto c = ParseSetCookie(
      " x5sec = v=1 ; Domain=.TaoBao.com; path=/h5; SECURE; HttpOnly; Max-Age=60; "
      "Expires=Wed, 09 Jun 2021 10:18:14 GMT; Unknown=1");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->name, "x5sec");
  EXPECT_EQ(c->value, "v=1");
  EXPECT_EQ(c->domain, "taobao.com");
  EXPECT_EQ(c->path, "/h5");
  EXPECT_TRUE(c->secure);
  EXPECT_EQ(c->max_age, 60);
  EXPECT_EQ(c->expires, 1623233894);

  // Values that do not read count as absent.
  const auto odd = ParseSetCookie("a=1; Max-Age=soon; Expires=never; Path=relative");
  ASSERT_TRUE(odd);
  EXPECT_FALSE(odd->max_age);
  EXPECT_FALSE(odd->expires);
  EXPECT_EQ(odd->path, "");

  EXPECT_FALSE(ParseSetCookie("no-equals-sign; Path=/"));
  EXPECT_FALSE(ParseSetCookie("=value"));
}

TEST(SetCookie, DecisionsByDomainSecureAndExpiry) {
  struct Case {
    const char* what;
    const char* header;
    const char* from;
    Kind kind;
    const char* domain;  // of the scope when stored
    bool host_only;
    const char* path;
  };
  const Case cases[] = {
      {"no attributes: this host, the directory", "a=1", "https://h5api.m.taobao.com/h5/x/1.0/",
       Kind::kStore, "h5api.m.taobao.com", true, "/h5/x/1.0"},
      {"parent domain", "a=1; Domain=.taobao.com; Path=/", "https://h5api.m.taobao.com/h5/",
       Kind::kStore, "taobao.com", false, "/"},
      {"another site's domain", "a=1; Domain=evil.example", "https://h5api.m.taobao.com/",
       Kind::kRefused, "", true, ""},
      {"a sibling host", "a=1; Domain=login.taobao.com", "https://h5api.m.taobao.com/",
       Kind::kRefused, "", true, ""},
      {"a public suffix", "a=1; Domain=com", "https://h5api.m.taobao.com/", Kind::kRefused, "",
       true, ""},
      {"an IP address names only itself", "a=1; Domain=0.0.1", "http://127.0.0.1:9/",
       Kind::kRefused, "", true, ""},
      {"Secure over plain http elsewhere", "a=1; Secure", "http://h5api.m.taobao.com/",
       Kind::kRefused, "", true, ""},
      {"Secure from loopback", "a=1; Secure; Path=/", "http://127.0.0.1:9/x", Kind::kStore,
       "127.0.0.1", true, "/"},
      {"Max-Age=0 removes", "a=1; Max-Age=0", "https://h5api.m.taobao.com/", Kind::kRemove, "",
       true, ""},
      {"an Expires in the past removes", "a=; Expires=Thu, 01 Jan 1970 00:00:00 GMT",
       "https://h5api.m.taobao.com/", Kind::kRemove, "", true, ""},
      {"Max-Age wins over a past Expires", "a=1; Max-Age=60; Expires=Thu, 01 Jan 1970 00:00:00 GMT",
       "https://h5api.m.taobao.com/", Kind::kStore, "h5api.m.taobao.com", true, "/"},
      {"not an http address", "a=1", "ftp://h5api.m.taobao.com/", Kind::kRefused, "", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CookieDecision d = DecideSetCookie(c.header, c.from, kNow);
    EXPECT_EQ(d.kind, c.kind);
    if (c.kind != Kind::kStore) continue;
    EXPECT_EQ(d.scope.domain, c.domain);
    EXPECT_EQ(d.scope.host_only, c.host_only);
    EXPECT_EQ(d.scope.path, c.path);
  }
  const CookieDecision timed = DecideSetCookie("a=1; Max-Age=60", "https://a.taobao.com/", kNow);
  EXPECT_EQ(timed.scope.expires, kNow + 60);
}

TEST(SetCookie, ScopeDecidesWhereACookieGoes) {
  CookieScope site{"taobao.com", false, "/h5", false, kNow + 60};
  CookieScope host{"h5api.m.taobao.com", true, "/", true, std::nullopt};
  struct Case {
    const CookieScope* scope;
    const char* url;
    std::int64_t now;
    bool goes;
  };
  const Case cases[] = {
      {&site, "https://h5api.m.taobao.com/h5/x", kNow, true},
      {&site, "https://taobao.com/h5", kNow, true},
      {&site, "https://h5api.m.taobao.com/h5x", kNow, false},  // not under /h5
      {&site, "https://h5api.m.taobao.com/", kNow, false},
      {&site, "https://nottaobao.com/h5", kNow, false},
      {&site, "https://h5api.m.taobao.com/h5/x", kNow + 60, false},  // expired
      {&host, "https://h5api.m.taobao.com/any", kNow, true},
      {&host, "https://m.taobao.com/any", kNow, false},       // host only
      {&host, "http://h5api.m.taobao.com/any", kNow, false},  // Secure
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScopeMatches(*c.scope, c.url, c.now), c.goes) << c.url << " at " << c.now;
  }
}

}  // namespace
}  // namespace qinghe
