#include "base/text_helpers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qinghe {
namespace {

struct CutCase {
  const char* text;
  const char* marker;
  TextPos start;
  bool ignore_case;
  const char* before;
  const char* after;
};

TEST(TextCutters, BeforeAndAfterFollowTheirSearchDirections) {
  const CutCase cases[] = {
      // Default: TextBefore takes the first occurrence, TextAfter the last.
      {"a=1=2", "=", 0, false, "a", "2"},
      // -1: TextBefore the last occurrence, TextAfter the first.
      {"a=1=2", "=", -1, false, "a=1", "1=2"},
      // A marker at position 1 leaves nothing before it.
      {"=x", "=", 0, false, "", "x"},
      {"abc", "=", 0, false, "", ""},
      // An occurrence ending at the last byte is outside TextAfter's default window.
      {"a=1=", "=", 0, false, "a", "1="},
      // A positive start: TextBefore skips earlier occurrences, TextAfter later ones.
      {"a=1=2", "=", 3, false, "a=1", ""},
      {"a=1=2", "=", 1, false, "a", "1=2"},
      // -n (n > 1): TextBefore searches backward within the first L-n-1 bytes, TextAfter
      // forward from position n.
      {"k:v:w:z", ":", -2, false, "k:v", "v:w:z"},
      {"k:v:w:z", ":", -4, false, "k", "w:z"},
      // Case folding only when asked, and only for ASCII letters.
      {"Set-Cookie: a=1", "set-cookie: ", 0, false, "", ""},
      {"Set-Cookie: a=1", "set-cookie: ", 0, true, "", "a=1"},
      {"x\xC3\x84y", "\xC3\xA4", 0, true, "", ""},
      // A start position beyond the end finds nothing.
      {"a=1", "=", 9, false, "", ""},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.marker + " / " + std::to_string(c.start));
    EXPECT_EQ(TextBefore(c.text, c.marker, c.start, c.ignore_case), c.before);
    EXPECT_EQ(TextAfter(c.text, c.marker, c.start, c.ignore_case), c.after);
  }
}

TEST(TextCutters, SearchesAreBytePositionsWithEmptyMarkerRules) {
  EXPECT_EQ(FindForward("abcabc", "bc"), 2);
  EXPECT_EQ(FindForward("abcabc", "bc", 3), 5);
  EXPECT_EQ(FindForward("abcabc", "bc", 6), kNotFound);
  EXPECT_EQ(FindForward("abc", "abcd"), kNotFound);
  EXPECT_EQ(FindBackward("abcabc", "bc"), 5);
  EXPECT_EQ(FindBackward("abcabc", "bc", 7), 5);
  EXPECT_EQ(FindBackward("abcabc", "bc", 6), 2);  // must lie within the first 5 bytes
  EXPECT_EQ(FindBackward("abcabc", "a", 1), kNotFound);
  EXPECT_EQ(FindBackward("abcabc", "a", -5), kNotFound);

  EXPECT_EQ(FindForward("abc", ""), 1);
  EXPECT_EQ(FindForward("abc", "", 4), kNotFound);
  EXPECT_EQ(FindForward("", ""), kNotFound);
  EXPECT_EQ(FindBackward("abc", ""), 1);
  EXPECT_EQ(FindBackward("abc", "", 1), kNotFound);
  EXPECT_EQ(TextAfter("abc", "", -1), "abc");
  EXPECT_EQ(TextBefore("abc", ""), "");
  EXPECT_EQ(TextBetween("abc", "a", ""), "");
}

TEST(TextCutters, NeverMatchInsideAUtf8Character) {
  // 一二 = E4 B8 80 | E4 BA 8C; "\xB8\x80" and "\x80\xE4" only occur across or inside them.
  const std::string text = "\xE4\xB8\x80\xE4\xBA\x8C";
  for (const char* marker : {"\xB8\x80", "\x80\xE4", "\x80", "\x8C"}) {
    SCOPED_TRACE(marker);
    EXPECT_EQ(FindForward(text, marker), kNotFound);
    EXPECT_EQ(FindBackward(text, marker), kNotFound);
  }
  // Whole characters are found at their byte positions, from either side.
  EXPECT_EQ(FindForward(text, "\xE4\xBA\x8C"), 4);
  EXPECT_EQ(FindBackward(text + "x", "\xE4\xB8\x80"), 1);

  // "€" = E2 82 AC. The byte string 82 AC 58 appears first inside the euro sign and later on
  // its own after a stray byte; only the second is a match.
  const std::string mixed =
      "\xE2\x82\xAC"
      "X|\x82\xAC"
      "X";
  EXPECT_EQ(FindForward(mixed,
                        "\x82\xAC"
                        "X"),
            6);
  EXPECT_EQ(TextBetween("\xE2\x82\xACX=1;\x82\xACX=2;",
                        "\x82\xAC"
                        "X=",
                        ";"),
            "2");
  // A stray continuation byte with no lead before it starts a character of its own.
  EXPECT_EQ(FindForward("a\x80"
                        "b",
                        "\x80"
                        "b"),
            2);
  EXPECT_EQ(FindBackward("a\x80"
                         "bc",
                         "\x80"
                         "b"),
            2);
  // A page cut inside a character is still searched up to the cut.
  EXPECT_EQ(TextBetween("<b>\xE4\xB8\x80</b>\xE4\xB8", "<b>", "</b>"), "\xE4\xB8\x80");
  // ASCII markers next to Chinese text.
  EXPECT_EQ(TextAfter("店铺=青禾", "="), "青禾");
  EXPECT_EQ(TextBefore("店铺=青禾", "="), "店铺");
}

TEST(TextCutters, BetweenTakesTheFirstStretchAfterTheStartMarker) {
  struct {
    const char* text;
    const char* start_marker;
    const char* end_marker;
    TextPos start;
    const char* expected;
  } const cases[] = {
      {"x\"val\"y", "#引号", "#引号", 0, "val"},
      {"k=\"v1\",k=\"v2\"", "k=#引号", "#引号", 0, "v1"},
      {"[1][2]", "[", "]", 0, "1"},
      {"[1][2]", "[", "]", 2, "2"},
      {"[]", "[", "]", 0, ""},
      // The end marker occurs, but only before the start marker.
      {"]a[b", "[", "]", 0, ""},
      {"no markers", "[", "]", 0, ""},
      {"_m_h5_tk=abc123_1700000000000; x=1", "_m_h5_tk=", "_", 0, "abc123"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TextBetween(c.text, c.start_marker, c.end_marker, c.start), c.expected);
  }
  EXPECT_EQ(TextBetween("<META Charset=GBK>", "charset=", ">", 0, true), "GBK");
}

TEST(TextTrim, RemovesSpacesAndFullWidthSpacesOnly) {
  EXPECT_EQ(TrimText("  a b  "), "a b");
  EXPECT_EQ(TrimText("\xE3\x80\x80 青禾\xE3\x80\x80 "), "青禾");
  EXPECT_EQ(TrimText("\ta\r\n"), "\ta\r\n");
  EXPECT_EQ(TrimText(" \xE3\x80\x80 "), "");
  EXPECT_EQ(TrimText(""), "");
}

TEST(Base64, EncodesWithPaddingAndNoLineBreaks) {
  EXPECT_EQ(Base64Encode(""), "");
  EXPECT_EQ(Base64Encode("a"), "YQ==");
  EXPECT_EQ(Base64Encode("ab"), "YWI=");
  EXPECT_EQ(Base64Encode("abc"), "YWJj");
  EXPECT_EQ(Base64Encode(std::string("\0\xFF\xFE", 3)), "AP/+");
  EXPECT_EQ(Base64Encode("user:p@ss word"), "dXNlcjpwQHNzIHdvcmQ=");
  EXPECT_EQ(Base64Encode("\xff\xfe\xfd\xfc"), "//79/A==");
  const std::string long_input(100, 'x');
  const std::string encoded = Base64Encode(long_input);
  EXPECT_EQ(encoded.size(), 136u);
  EXPECT_EQ(encoded.find('\n'), std::string::npos);
}

TEST(UrlEncode, FlagsChooseKeptBytesAndEncoding) {
  EXPECT_EQ(UrlEncode("a b_c.1-~", true, true), "a%20b%5Fc.1-%7E");
  EXPECT_EQ(UrlEncode("中", true, true), "%E4%B8%AD");
  EXPECT_EQ(UrlEncode("{\"id\":\"1\"}\n/*", true, true), "%7B%22id%22%3A%221%22%7D%0A%2F%2A");
  // Without keep-unreserved every byte is encoded.
  EXPECT_EQ(UrlEncode("aZ9", false, true), "%61%5A%39");
  // Without the UTF-8 flag the text's GBK bytes are encoded.
  EXPECT_EQ(UrlEncode("中a", true, false), "%D6%D0a");
  EXPECT_EQ(UrlEncode("", true, true), "");
}

TEST(UrlEncodeComponent, KeepsOnlyTheUnreservedCharacters) {
  // A robot signature is base64: "+", "/" and "=" must not reach the address as they are.
  EXPECT_EQ(UrlEncodeComponent("a+b/c=d~_.-"), "a%2Bb%2Fc%3Dd~_.-");
  EXPECT_EQ(UrlEncodeComponent("中 x"), "%E4%B8%AD%20x");
  EXPECT_EQ(UrlEncodeComponent(""), "");
}

}  // namespace
}  // namespace qinghe
