// The login cookies as a file: what "导出登录状态" writes is read back whole, with its flags;
// cookie text as earlier versions took it still reads; a broken file says where.
#include "market/cookie_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qinghe {
namespace {

// Compares every field the cookie file carries, flags and expiry included, since == on the whole
// struct is not used here.
bool SameCookie(const BrowserCookie& a, const BrowserCookie& b) {
  return a.name == b.name && a.value == b.value && a.domain == b.domain && a.path == b.path &&
         a.host_only == b.host_only && a.secure == b.secure && a.http_only == b.http_only &&
         a.expires == b.expires;
}

TEST(CookieFileTest, WhatIsWrittenIsReadBackWithEveryFlag) {
  // cookie2 is the only HttpOnly cookie, so only its line gets the #HttpOnly_ prefix. Its
  // host_only false appears as TRUE in the second column, and secure as TRUE in the fourth.
  const std::vector<BrowserCookie> cookies = {
      {"cookie2", "1a2b", ".taobao.com", "/", false, true, true, 1893456000},
      {"_m_h5_tk", "abc_1700000000000", ".taobao.com", "/", false, false, false, 0},
      {"x5sec", "7b22", "h5api.m.taobao.com", "/h5", true, true, false, 0},
  };
  const std::string text = FormatCookieFile(cookies);
  EXPECT_NE(text.find("#HttpOnly_.taobao.com\tTRUE\t/\tTRUE\t1893456000\tcookie2\t1a2b\n"),
            std::string::npos)
      << text;
  std::string error;
  const auto read = ParseCookieFile(text, &error);
  ASSERT_TRUE(read) << error;
  ASSERT_EQ(read->size(), cookies.size());
  for (std::size_t i = 0; i < cookies.size(); ++i) {
    EXPECT_TRUE(SameCookie((*read)[i], cookies[i])) << cookies[i].name;
  }
  // CookieTextOf joins name=value pairs in file order with "; ".
  EXPECT_EQ(CookieTextOf(*read), "cookie2=1a2b; _m_h5_tk=abc_1700000000000; x5sec=7b22");
}

TEST(CookieFileTest, CookieTextReadsAsCookiesWithoutADomain) {
  std::string error;
  // Surrounding spaces and the CRLF are trimmed, and each pair splits at its first '=', so
  // "sg=E=1" keeps the value "E=1".
  const auto read = ParseCookieFile("  cookie2=abc; _m_h5_tk=t_1; sg=E=1 \r\n", &error);
  ASSERT_TRUE(read) << error;
  ASSERT_EQ(read->size(), 3U);
  EXPECT_EQ((*read)[2].name, "sg");
  EXPECT_EQ((*read)[2].value, "E=1");
  EXPECT_TRUE((*read)[0].domain.empty());
}

TEST(CookieFileTest, ABrokenFileSaysWhatIsWrongAndGivesNothing) {
  struct Case {
    const char* name;
    const char* text;
    const char* error_part;
  };
  // Each case needs only a fragment of the error text, such as the line number of the bad line. A
  // file that is empty or holds only comments counts as having no cookies.
  const std::vector<Case> cases = {
      {"six fields", "# Netscape HTTP Cookie File\n.a.com\tTRUE\t/\tFALSE\t0\tname\n", "第2行"},
      {"bad flag", ".a.com\tyes\t/\tFALSE\t0\tn\tv\n", "TRUE 或 FALSE"},
      {"bad expiry", ".a.com\tTRUE\t/\tFALSE\tsoon\tn\tv\n", "过期时间"},
      {"no name", ".a.com\tTRUE\t/\tFALSE\t0\t\tv\n", "名称"},
      {"a good line, then a bad one", ".a.com\tTRUE\t/\tFALSE\t0\tn\tv\n.b.com\tTRUE\n", "第2行"},
      {"not cookie text", "this is not a cookie", "不是 cookie 文本"},
      {"empty", "\n\n", "没有任何 cookie"},
      {"comments only", "# Netscape HTTP Cookie File\n# nothing\n", "没有任何 cookie"},
  };
  for (const Case& c : cases) {
    std::string error;
    // A failed parse returns an empty optional and fills `error`. A good line before a bad one
    // does not make the parse succeed.
    EXPECT_FALSE(ParseCookieFile(c.text, &error)) << c.name;
    EXPECT_NE(error.find(c.error_part), std::string::npos) << c.name << ": " << error;
  }
}

}  // namespace
}  // namespace qinghe
