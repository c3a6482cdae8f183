// What the browser transport makes of an answer: script pages and the cookies it hands back.
#include "browser/browser_answer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qinghe {
namespace {

TEST(ScriptPageTest, OnlyAnHtmlPageWithAScriptThatIsNoCheckOrLoginPage) {
  struct Case {
    const char* name;
    const char* content_type;
    const char* body;
    const char* final_url;
    bool script_page;
  };
  const std::vector<Case> cases = {
      {"x5sec page", "text/html;charset=utf-8",
       "<html><script>document.cookie='x5sec=1';location.replace('/x')</script></html>",
       "https://h5api.m.taobao.com/h5/x/", true},
      {"upper-case tag, no type", "", "  <HTML><SCRIPT>x()</SCRIPT>", "https://a.b/", true},
      {"jsonp", "application/javascript", "mtopjsonp3({\"ret\":[\"SUCCESS::x\"]})", "https://a.b/",
       false},
      {"json with a script text", "text/html", "{\"html\":\"<script>\"}", "https://a.b/", false},
      {"page without a script", "text/html", "<html><p>系统繁忙</p></html>", "https://a.b/", false},
      {"punish page address", "text/html", "<script>x()</script>",
       "https://a.b/_____tmd_____/punish?x5secdata=1", false},
      {"punish link in the page", "text/html", "<script>location='https://a.b/punish?x=1'</script>",
       "https://a.b/h5/", false},
      {"login page", "text/html", "<script>x()</script>", "https://login.m.taobao.com/login.htm",
       false},
      {"empty", "text/html", "", "https://a.b/", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsScriptPage(c.content_type, c.body, c.final_url), c.script_page) << c.name;
  }
}

TEST(BrowserCookieLinesTest, TheHeldCookiesOfTheHostWithTheirFlagsThenNewerPageValues) {
  std::vector<BrowserCookie> held;
  BrowserCookie token{"_m_h5_tk", "abc_1", ".taobao.com", "/", false, false, false, 0};
  BrowserCookie login{"cookie2", "c2", ".taobao.com", "/", false, true, true, 2000000000};
  BrowserCookie other_site{"sid", "x", ".example.com", "/", false, false, false, 0};
  BrowserCookie other_path{"p", "1", "h5api.m.taobao.com", "/other", true, false, false, 0};
  BrowserCookie expired{"old", "1", ".taobao.com", "/", false, false, false, 1000};
  held = {token, login, other_site, other_path, expired};

  const std::vector<std::string> lines =
      BrowserCookieLines(held, "https://h5api.m.taobao.com/h5/call/?a=1",
                         "_m_h5_tk=abc_1; _m_h5_tk=new_2; isg=9-abc", 1500000000);
  const std::vector<std::string> expected = {
      "Set-Cookie: _m_h5_tk=abc_1; Domain=.taobao.com; Path=/",
      "Set-Cookie: cookie2=c2; Domain=.taobao.com; Path=/; Expires=Wed, 18 May 2033 03:33:20 "
      "GMT; Secure; HttpOnly",
      "Set-Cookie: _m_h5_tk=new_2; Path=/",
      "Set-Cookie: isg=9-abc; Path=/",
  };
  EXPECT_EQ(lines, expected);
}

TEST(BrowserCookieLinesTest, AHostOnlyCookieGoesToItsOwnHostOnly) {
  const std::vector<BrowserCookie> held = {{"x5sec", "v", "127.0.0.1", "/", true, false, false, 0}};
  EXPECT_EQ(BrowserCookieLines(held, "http://127.0.0.1:8080/h5/", "", 0),
            std::vector<std::string>{"Set-Cookie: x5sec=v; Path=/"});
  EXPECT_TRUE(BrowserCookieLines(held, "http://127.0.0.2:8080/h5/", "", 0).empty());
}

}  // namespace
}  // namespace qinghe
