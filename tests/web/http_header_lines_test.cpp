/*
 * Pins down the behaviour of the header-text helpers by running tables of raw header text through
 * each one and comparing the exact strings. The helpers normalise header names, split a line at
 * its colon, find a value by name, pull cookie pairs out of Set-Cookie lines and search without
 * regard to case. Each helper is called on its own with no shared state, so the tests can run in
 * any order.
 */
#include "web/http_header_lines.h"

#include <gtest/gtest.h>

namespace qinghe {
namespace {

TEST(HttpHeaderLines, NormalizeHeaderNames) {
  // In a name, the first letter and each letter after a hyphen become capitals, and other letters
  // stay as they are ("cOOKIE" gives "COOKIE"). Values such as "b-c" are not changed. Lines with
  // no colon and empty lines are dropped, and the rest are joined with CRLF with no trailing one.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\r\naccept: */*\r\nuser-agent: x", "Accept: */*\r\nUser-Agent: x"},
      {"x-forwarded-for: a-b", "X-Forwarded-For: a-b"},
      {"accept-: v", "Accept-: v"},
      {"cOOKIE: A=b", "COOKIE: A=b"},
      {"no colon\r\n\r\nreferer:http://a/b-c\r\n", "Referer:http://a/b-c"},
      {"-x: 1", "-X: 1"},
      {"", ""},
      {"\r\n", ""},
  };
  for (const auto& [block, expected] : cases) {
    EXPECT_EQ(NormalizeHeaderNames(block), expected) << block;
  }
}

TEST(HttpHeaderLines, LineNameAndValue) {
  struct Case {
    std::string line, name, value;
  };
  const std::vector<Case> cases = {
      {" Accept : text/html ", "Accept", "text/html"},
      {"Referer: http://a:8/b", "Referer", "http://a:8/b"},
      {"　X:　全角　", "X", "全角"},
      {"no colon", "", ""},
      {":v", "", "v"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HeaderLineName(c.line), c.name) << c.line;
    EXPECT_EQ(HeaderLineValue(c.line), c.value) << c.line;
  }
  // Only a leading ASCII lowercase byte changes; a multi-byte first character comes back
  // untouched.
  EXPECT_EQ(CapitalizeFirst("éa"), "éa");
  EXPECT_EQ(CapitalizeFirst("a"), "A");
  EXPECT_EQ(CapitalizeFirst(""), "");
}

// "connection: x" is passed over because the name must match case exactly, so the first
// "Connection" line supplies the value.
TEST(HttpHeaderLines, FindHeaderValueIsCaseSensitiveAndTakesTheFirstLine) {
  const std::string block = "connection: x\r\nConnection: keep-alive\r\nConnection: close";
  EXPECT_EQ(FindHeaderValue(block, "Connection"), "keep-alive");
  EXPECT_EQ(FindHeaderValue(block, "Missing"), "");
  EXPECT_EQ(FindHeaderValue("A: b: A: c", "A"), "c");
}

TEST(HttpHeaderLines, CollectSetCookies) {
  struct Case {
    std::vector<std::string> lines;
    std::string cookies;
  };
  // Each value is cut at its first ';' and trimmed, and the values are joined with "; ". An '='
  // inside a value, as in "t=v=w", survives.
  const std::vector<Case> cases = {
      {{"Set-Cookie: a=1; Path=/", "Set-Cookie: b=2"}, "a=1; b=2"},
      {{"Set-Cookie: t=v=w; Expires=Thu, 01 Jan 2099 00:00:00 GMT"}, "t=v=w"},
      // Only the exact name counts, followed by ": ".
      {{"set-cookie: a=1", "Set-Cookie:b=2", "X-Set-Cookie: c=3", "Set-Cookie2: d=4"}, ""},
      {{"Content-Type: text/html", "Set-Cookie:  spaced=1 "}, "spaced=1"},
      {{}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CollectSetCookies(c.lines), c.cookies);
  }
}

TEST(HttpHeaderLines, SplitAndCookiePrefixes) {
  // Empty lines at the start or in the middle are kept, but a final CRLF adds no empty entry.
  EXPECT_EQ(SplitHeaderLines("a\r\n\r\nb\r\n"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(SplitHeaderLines("\r\na"), (std::vector<std::string>{"", "a"}));
  // Every "Cookie:" in any case is removed, and the space after the first one is left in front.
  EXPECT_EQ(RemoveCookiePrefixes("Cookie: a=1; COOKIE:b=2"), " a=1; b=2");
  // This is a plain substring test, so "accept:" matches inside "x-Accept:", while
  // "Accept-Language" holds no "Accept:".
  EXPECT_TRUE(ContainsNoCase("x-Accept:y", "accept:"));
  EXPECT_FALSE(ContainsNoCase("Accept-Language: zh", "Accept:"));
}

}  // namespace
}  // namespace qinghe
