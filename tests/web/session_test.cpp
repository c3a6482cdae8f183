#include "web/session.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace qinghe
