#include "web/session.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qinghe {
namespace {

TEST(Session, ReceivedCookiesThatSetTheTokenRenewIt) {
  struct Case {
    const char* what;
    const char* received;
    const char* token_after;
  };
  const Case cases[] = {
      {"a new token", "_m_h5_tk=abc123_1700000000000; _m_h5_tk_enc=e", "abc123"},
      {"token cookie among others", "x=1; _m_h5_tk=def_1; y=2", "def"},
      {"only the enc cookie: no token", "_m_h5_tk_enc=zzz", "old"},
      {"a deletion keeps the token", "_m_h5_tk=deleted", "old"},
      {"an empty value keeps the token", "_m_h5_tk=", "old"},
      {"unrelated cookies", "cookie2=c", "old"},
      {"nothing received", "", "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session session;
    session.Set("a=1", "old");
    session.MergeReceivedCookies(c.received);
    EXPECT_EQ(session.MtopToken(), c.token_after);
    // The snapshot a signed call takes holds the token and the cookies that carry it.
    const Session::Snapshot snapshot = session.Get();
    EXPECT_EQ(snapshot.token, c.token_after);
    if (std::string(c.token_after) != "old") {
      EXPECT_NE(snapshot.cookies.find("_m_h5_tk=" + snapshot.token + "_"), std::string::npos);
    }
  }
}

TEST(Session, TheApplicationKeyOutlivesALogout) {
  Session session;
  EXPECT_EQ(session.AppKey(), kDefaultAppKey);
  session.SetAppKey("12574478");
  session.Set("a=1", "t");
  session.Clear();
  EXPECT_EQ(session.AppKey(), "12574478");
  EXPECT_EQ(session.MtopToken(), "");
}

constexpr std::int64_t kNow = 1'700'000'000;

TEST(Session, TheLoginTravelsOnlyWhereItMay) {
  Session session;
  session.Set("cookie2=c; _m_h5_tk=t_1", "t");
  EXPECT_EQ(session.CookiesFor("https://h5api.m.taobao.com/h5/x"), "cookie2=c; _m_h5_tk=t_1");
  EXPECT_EQ(session.CookiesFor("http://127.0.0.1:8080/h5/x"), "cookie2=c; _m_h5_tk=t_1");
  for (const char* clear : {"http://h5api.m.taobao.com/h5/x", "http://[::ffff:127.0.0.1]:9/",
                            "http://192.168.1.2/", "not an address"}) {
    EXPECT_EQ(session.CookiesFor(clear), "") << clear;
    EXPECT_EQ(session.GetFor(clear).cookies, "") << clear;
    EXPECT_EQ(session.GetFor(clear).token, "t") << clear;
  }
}

TEST(Session, AnswerCookiesKeepTheirScope) {
  Session session;
  session.Set("cookie2=c", "old");
  const std::string gateway = "https://h5api.m.taobao.com/h5/mtop.a/1.0/?x=1";
  session.MergeAnswerCookies(gateway,
                             {{gateway, "_m_h5_tk=new_1; Domain=.taobao.com; Path=/; Max-Age=3600"},
                              {gateway, "tfstk=f; Path=/punish"},
                              {gateway, "short=s; Path=/; Max-Age=10"},
                              {gateway, "alien=x; Domain=evil.example; Path=/"}},
                             false, kNow);
  EXPECT_EQ(session.MtopToken(), "new");
  // Another site's domain was never taken.
  EXPECT_EQ(session.SessionCookies(), "_m_h5_tk=new_1; tfstk=f; short=s; cookie2=c");
  EXPECT_EQ(session.CookiesFor("https://h5api.m.taobao.com/h5/mtop.b/1.0/", kNow),
            "_m_h5_tk=new_1; short=s; cookie2=c");
  EXPECT_EQ(session.CookiesFor("https://h5api.m.taobao.com/punish?x=1", kNow),
            "_m_h5_tk=new_1; tfstk=f; short=s; cookie2=c");
  // The host-only cookie stays with its host; the domain cookie goes to the whole site.
  EXPECT_EQ(session.CookiesFor("https://shop.m.taobao.com/", kNow), "_m_h5_tk=new_1; cookie2=c");
  // Expiry: after ten seconds the short cookie no longer goes anywhere.
  EXPECT_EQ(session.CookiesFor("https://h5api.m.taobao.com/", kNow + 10),
            "_m_h5_tk=new_1; cookie2=c");

  // An expired Set-Cookie removes the cookie; a later text merge lifts a scope.
  session.MergeAnswerCookies(gateway, {{gateway, "short=; Expires=Thu, 01 Jan 1970 00:00:00 GMT"}},
                             false, kNow);
  EXPECT_EQ(session.SessionCookies(), "_m_h5_tk=new_1; tfstk=f; cookie2=c");
  session.MergeReceivedCookies("tfstk=g");
  EXPECT_EQ(session.CookiesFor("https://h5api.m.taobao.com/h5/", kNow),
            "tfstk=g; _m_h5_tk=new_1; cookie2=c");
}

TEST(Session, CookiesFromAnotherSiteOrInClearTextAreNotTaken) {
  const std::string gateway = "https://h5api.m.taobao.com/h5/mtop.a/1.0/";
  struct Case {
    const char* what;
    std::vector<ReceivedSetCookie> received;
    const char* cookies_after;
  };
  const Case cases[] = {
      {"a redirect hop of another site",
       {{"https://evil.example/x", "cookie2=forged; Path=/"}},
       "cookie2=c"},
      {"the site's own redirect hop",
       {{"https://login.taobao.com/x", "cookie2=new; Path=/"}},
       "cookie2=new"},
      {"a plain-http hop of the site",
       {{"http://h5api.m.taobao.com/x", "cookie2=forged"}},
       "cookie2=c"},
      {"an address that did not read", {{"", "cookie2=forged"}}, "cookie2=c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session session;
    session.Set("cookie2=c", "t");
    session.MergeAnswerCookies(gateway, c.received, false, kNow);
    EXPECT_EQ(session.SessionCookies(), c.cookies_after);
  }
}

}  // namespace
}  // namespace qinghe
