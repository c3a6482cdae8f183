#include "web/cookie_text.h"

#include <gtest/gtest.h>

#include <string>

namespace qinghe {
namespace {

TEST(MergeCookies, NewValuesReplaceOldOnesAndDeletedItemsGo) {
  struct {
    const char* old_text;
    const char* new_text;
    const char* merged;
  } const cases[] = {
      {"a=1; b=2; c=3", "b=9; d=4; c=deleted", "b=9; d=4; a=1"},
      {"", "", ""},
      {"a=1", "a=1", "a=1"},
      {"a=1", "a=2", "a=2"},
      {"", "a=1; b=2", "a=1; b=2"},
      {"a=1; b=2", "", "a=1; b=2"},
      // New items that share a name all survive, in order; identical ones collapse.
      {"a=0", "a=1; a=2; a=1", "a=1; a=2"},
      // Among old items of one name the first wins.
      {"x=1; x=2", "y=3", "y=3; x=1"},
      // A bare ";" does not separate: the whole old text is one item named "a".
      {"a=1;b=2", "a=5", "a=5"},
      // Trailing separators, with or without the space, and surrounding spaces.
      {"a=1; ", "b=2", "b=2; a=1"},
      {"a=1;", "b=2", "b=2; a=1"},
      {"  a=1  ", "b=2;", "b=2; a=1"},
      // Deleting a cookie that was never there leaves the rest alone.
      {"a=1", "zz=deleted", "a=1"},
      {"a=deleted", "", ""},
      // Items without "=" are named by their whole text.
      {"flag; a=1", "flag", "flag; a=1"},
      // Full-width spaces are trimmed like spaces.
      {"\xE3\x80\x80"
       "a=1",
       "b=2", "b=2; a=1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.old_text) + " <- " + c.new_text);
    std::string old_text = c.old_text;
    std::string new_text = c.new_text;
    EXPECT_EQ(MergeCookies(old_text, new_text), c.merged);
    EXPECT_EQ(old_text, c.merged);
  }
}

TEST(MergeCookies, LeavesTheNewTextNormalised) {
  std::string old_text = "a=1";
  std::string new_text = "  b=2;  ";
  MergeCookies(old_text, new_text);
  EXPECT_EQ(new_text, "b=2; ");
  new_text = " c=3 ";
  MergeCookies(old_text, new_text);
  EXPECT_EQ(new_text, "c=3");
  EXPECT_EQ(old_text, "c=3; b=2; a=1");
}

TEST(MergeCookies, MergingTwiceChangesNothing) {
  std::string session = "_m_h5_tk=abc_1; cna=x; t=7";
  std::string answer = "_m_h5_tk=def_2; _m_h5_tk_enc=e";
  MergeCookies(session, answer);
  const std::string once = session;
  std::string again = answer;
  MergeCookies(session, again);
  EXPECT_EQ(session, once);
  EXPECT_EQ(once, "_m_h5_tk=def_2; _m_h5_tk_enc=e; cna=x; t=7");
}

TEST(CookieName, IsTheTrimmedTextBeforeTheFirstEquals) {
  EXPECT_EQ(CookieName("a=1"), "a");
  EXPECT_EQ(CookieName(" a =1=2"), "a");
  EXPECT_EQ(CookieName("  flag "), "flag");
  EXPECT_EQ(CookieName("=x"), "");
  EXPECT_EQ(CookieName(""), "");
  EXPECT_EQ(CookieName("登录=是"), "登录");
}

TEST(RemoveDuplicateItems, KeepsFirstOccurrences) {
  EXPECT_EQ(RemoveDuplicateItems("a; b; a; c; b", "; "), "a; b; c");
  EXPECT_EQ(RemoveDuplicateItems("a; a; ", "; "), "a");
  EXPECT_EQ(RemoveDuplicateItems("; a; ; a", "; "), "; a");
  EXPECT_EQ(RemoveDuplicateItems("A; a", "; "), "A; a");
  EXPECT_EQ(RemoveDuplicateItems("x|y|x", "|"), "x|y");
  EXPECT_EQ(RemoveDuplicateItems("", "; "), "");
}

}  // namespace
}  // namespace qinghe
