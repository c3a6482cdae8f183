#include "web/regex_object.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace qinghe {
namespace {

// The charset declaration search a response body goes through.
constexpr const char* kCharsetPattern = "<meta.+?charset=[^\\w]?([-\\w]+)";

TEST(RegexObject, FindsTheDeclaredCharset) {
  struct {
    std::string page;
    const char* charset;
  } const cases[] = {
      {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">", "gbk"},
      {"<html><META charset=\"utf-8\"></html>", "utf-8"},
      {"<meta charset='GB2312' />", "GB2312"},
      {"<meta name=x>\n<meta content=\"text/html; charset=big5\">", "big5"},
      // The dot crosses no line break, LF or CRLF.
      {"<meta http-equiv=\"Content-Type\"\ncontent=\"text/html; charset=utf-8\">", ""},
      {"<meta http-equiv=\"Content-Type\"\r\ncontent=\"charset=utf-8\">", ""},
      {"<p>no declaration</p>", ""},
      // Bytes of a page cut inside a UTF-8 character do not disturb the search.
      {"\xE4\xB8<meta charset=utf-8>\xE4", "utf-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    RegexObject regex;
    EXPECT_TRUE(regex.Search(kCharsetPattern, c.page));
    EXPECT_EQ(regex.SubMatchText(1, 1), c.charset);
  }
}

TEST(RegexObject, FlagsMeanWhatTheScriptEngineMeans) {
  RegexObject regex;
  // \w is ASCII only: the three bytes of a Chinese character are not word characters.
  ASSERT_TRUE(regex.Search("\\w+", "ab中c_9"));
  ASSERT_EQ(regex.MatchCount(), 2);
  EXPECT_EQ(regex.MatchText(1), "ab");
  EXPECT_EQ(regex.MatchText(2), "c_9");

  EXPECT_TRUE(regex.Search("abc", "xABC"));
  EXPECT_EQ(regex.MatchCount(), 1);  // case ignored by default
  EXPECT_TRUE(regex.Search("abc", "xABC", true));
  EXPECT_EQ(regex.MatchCount(), 0);

  EXPECT_TRUE(regex.Search("^b$", "a\r\nb\nc"));
  EXPECT_EQ(regex.MatchCount(), 1);  // multi-line by default
  EXPECT_TRUE(regex.Search("^b$", "a\nb\nc", false, false));
  EXPECT_EQ(regex.MatchCount(), 0);
  EXPECT_TRUE(regex.Search("b$", "ab\n", false, false));
  EXPECT_EQ(regex.MatchCount(), 0);  // $ without multi-line is the very end

  EXPECT_TRUE(regex.Search("a", "aaa"));
  EXPECT_EQ(regex.MatchCount(), 3);
  EXPECT_TRUE(regex.Search("a", "aaa", false, true, false));
  EXPECT_EQ(regex.MatchCount(), 1);

  // "#引号" stands for a double quote only when asked.
  EXPECT_TRUE(regex.Search("value=#引号(\\w+)#引号", "value=\"x1\"", false, true, true, true));
  EXPECT_EQ(regex.GetPattern(), "value=\"(\\w+)\"");
  EXPECT_EQ(regex.SubMatchText(1, 1), "x1");
  EXPECT_TRUE(regex.Search("value=#引号(\\w+)#引号", "value=\"x1\""));
  EXPECT_EQ(regex.MatchCount(), 0);
}

TEST(RegexObject, MatchesGroupsAndPositions) {
  RegexObject regex;
  EXPECT_EQ(regex.GetPattern(), "");
  EXPECT_EQ(regex.MatchCount(), 0);
  EXPECT_EQ(regex.ReplaceAll("x"), "");

  ASSERT_TRUE(regex.Search("id=(\\d+)(;)?", "id=7; 店id=42"));
  ASSERT_EQ(regex.MatchCount(), 2);
  EXPECT_EQ(regex.SubMatchCount(), 2);
  std::int64_t position = 0;
  EXPECT_EQ(regex.MatchText(2, &position), "id=42");
  EXPECT_EQ(position, 9);  // bytes: "id=7; " is 6, "店" is 3
  EXPECT_EQ(regex.SubMatchText(2, 1, &position), "42");
  EXPECT_EQ(position, 12);
  EXPECT_EQ(regex.SubMatchText(1, 2, &position), ";");
  EXPECT_EQ(position, 4);
  // A group that took no part, and numbers out of range: empty text, no position.
  EXPECT_EQ(regex.SubMatchText(2, 2, &position), "");
  EXPECT_EQ(position, -1);
  for (const auto& [i, j] : {std::pair{0, 1}, {3, 1}, {1, 0}, {1, 3}, {-1, -1}}) {
    position = 0;
    EXPECT_EQ(regex.SubMatchText(i, j, &position), "") << i << "," << j;
    EXPECT_EQ(position, -1);
  }
  EXPECT_EQ(regex.MatchText(3, &position), "");
  EXPECT_EQ(position, -1);

  // A valid pattern without a match is still a successful search.
  EXPECT_TRUE(regex.Search("(zz)", "abc"));
  EXPECT_EQ(regex.MatchCount(), 0);
  EXPECT_EQ(regex.SubMatchCount(), 0);
  EXPECT_EQ(regex.SubMatchText(1, 1), "");
  EXPECT_EQ(regex.ReplaceAll("x"), "abc");
}

TEST(RegexObject, EmptyMatchesAdvanceOneByte) {
  RegexObject regex;
  ASSERT_TRUE(regex.Search("a*", "baa"));
  ASSERT_EQ(regex.MatchCount(), 3);
  EXPECT_EQ(regex.MatchText(1), "");
  EXPECT_EQ(regex.MatchText(2), "aa");
  EXPECT_EQ(regex.MatchText(3), "");
  EXPECT_EQ(regex.ReplaceAll("-"), "-b--");
  ASSERT_TRUE(regex.Search("x*", "abc"));
  EXPECT_EQ(regex.ReplaceAll("-"), "-a-b-c-");
}

TEST(RegexObject, ReplaceAllExpandsDollarForms) {
  struct {
    const char* pattern;
    const char* subject;
    bool global;
    const char* replacement;
    const char* expected;
  } const cases[] = {
      {"(\\w)(\\d)", "a1 b2", true, "$2$1", "1a 2b"},
      {"(\\w)(\\d)", "a1 b2", false, "$2$1", "1a b2"},
      {"b", "abc", true, "[$&$&]", "a[bb]c"},
      {"b", "abc", true, "[$`|$']", "a[a|c]c"},
      {"b", "abc", true, "$$", "a$c"},
      {"(b)", "abc", true, "$0$2$", "a$0$2$c"},
      {"(a)|(b)", "ab", true, "[$1$2]", "[a][b]"},
      {"(x)(x)(x)(x)(x)(x)(x)(x)(x)(x)(x)", "xxxxxxxxxxx", true, "$11$10", "xx"},
      {"(x)", "x", true, "$10", "x0"},
      {"\\s+", "a  b\tc", true, " ", "a b c"},
      {"青", "青禾青", true, "Q", "Q禾Q"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " -> " + c.replacement);
    RegexObject regex;
    ASSERT_TRUE(regex.Search(c.pattern, c.subject, false, true, c.global));
    EXPECT_EQ(regex.ReplaceAll(c.replacement), c.expected);
  }
}

TEST(RegexObject, FailuresGiveEmptyResults) {
  RegexObject regex;
  ASSERT_TRUE(regex.Search("(a)", "a"));
  EXPECT_FALSE(regex.Search("(unclosed", "unclosed"));
  EXPECT_EQ(regex.GetPattern(), "(unclosed");
  EXPECT_EQ(regex.MatchCount(), 0);
  EXPECT_EQ(regex.MatchText(1), "");
  EXPECT_EQ(regex.SubMatchCount(), 0);
  EXPECT_EQ(regex.ReplaceAll("x"), "");

  // Catastrophic backtracking ends at the engine's match limit as a failed search.
  EXPECT_FALSE(regex.Search("(a+)+$", std::string(40, 'a') + "!"));
  EXPECT_EQ(regex.MatchCount(), 0);
}

TEST(RegexObject, CopiesAreIndependent) {
  RegexObject first;
  ASSERT_TRUE(first.Search("(\\d+)", "a1b22"));
  RegexObject copy = first;
  ASSERT_TRUE(first.Search("x", "y"));
  EXPECT_EQ(copy.MatchCount(), 2);
  EXPECT_EQ(copy.SubMatchText(2, 1), "22");
  EXPECT_EQ(copy.GetPattern(), "(\\d+)");
  EXPECT_EQ(copy.ReplaceAll("#"), "a#b#");
}

}  // namespace
}  // namespace qinghe
