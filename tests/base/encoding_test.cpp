#include "base/encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace qinghe {
namespace {

const std::string kReplacementUtf8 = "\xEF\xBF\xBD";  // U+FFFD

std::string Bytes(std::initializer_list<unsigned char> bytes) {
  return std::string(bytes.begin(), bytes.end());
}

TEST(Gbk, RoundTripsChineseAsciiAndTheEuroByte) {
  struct {
    const char* utf8;
    std::string gbk;
  } const cases[] = {
      {"中文", "\xD6\xD0\xCE\xC4"},
      {"青禾店铺 A-1", "\xC7\xE0\xBA\xCC\xB5\xEA\xC6\xCC A-1"},
      {"镕", "\xE9\x46"},            // in GBK but not in GB2312; its trail byte is ASCII "F"
      {"\xE3\x80\x80", "\xA1\xA1"},  // full-width space
      {"€", "\x80"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Utf8ToGbk(c.utf8), c.gbk);
    EXPECT_EQ(GbkToUtf8(c.gbk), c.utf8);
  }
}

TEST(Gbk, SubstitutesInsteadOfRejecting) {
  // Characters GBK cannot hold become "?".
  EXPECT_EQ(Utf8ToGbk("a😀b"), "a?b");
  EXPECT_EQ(Utf8ToGbk("\xE2\x82\xA9"), "?");  // won sign
  // Bad GBK: a lead byte followed by an ASCII byte, a byte that starts nothing, a cut character.
  EXPECT_EQ(GbkToUtf8("\x81 x"), kReplacementUtf8 + " x");
  EXPECT_EQ(GbkToUtf8("a\xFF"
                      "b"),
            "a" + kReplacementUtf8 + "b");
  EXPECT_EQ(GbkToUtf8("\xD6\xD0\xD6"), "中" + kReplacementUtf8);
  // Bad UTF-8 on the way to GBK.
  EXPECT_EQ(Utf8ToGbk("a\xC3(b"), "a?(b");
}

TEST(Gbk, LongTextsConvertWhole) {
  // Long enough that the conversion runs in many pieces; the odd-length units make the piece
  // borders fall inside characters of every size.
  std::string utf8;
  std::string gbk;
  for (int i = 0; i < 20000; ++i) {
    utf8 += "青a禾€";
    gbk +=
        "\xC7\xE0"
        "a\xBA\xCC\x80";
  }
  EXPECT_EQ(Utf8ToGbk(utf8), gbk);
  EXPECT_EQ(GbkToUtf8(gbk), utf8);
  EXPECT_EQ(Utf16ToText(TextToUtf16(utf8)), utf8);
  EXPECT_EQ(DecodeToUtf8(utf8 + "\xFF", "utf-8"), utf8 + kReplacementUtf8);
}

TEST(Utf16, TerminatorRules) {
  EXPECT_EQ(GbkToUtf16(""), "");
  EXPECT_EQ(GbkToUtf16("A"), Bytes({0x41, 0, 0, 0}));
  EXPECT_EQ(GbkToUtf16("A", true), Bytes({0x41, 0}));
  EXPECT_EQ(GbkToUtf16("\xD6\xD0", true), Bytes({0x2D, 0x4E}));
  EXPECT_EQ(TextToUtf16(""), Bytes({0, 0}));
  EXPECT_EQ(TextToUtf16("中"), Bytes({0x2D, 0x4E, 0, 0}));
  EXPECT_EQ(TextToUtf16("\xD6\xD0", kCodePageGbk), Bytes({0x2D, 0x4E, 0, 0}));
  // Reading stops at the first zero code unit; an odd trailing byte is ignored.
  EXPECT_EQ(Utf16ToText(Bytes({0x41, 0, 0x42, 0, 0, 0, 0x43, 0})), "AB");
  EXPECT_EQ(Utf16ToText(Bytes({0x41, 0, 0x42})), "A");
  EXPECT_EQ(Utf16ToGbk(Bytes({0x2D, 0x4E, 0x41, 0, 0, 0})),
            "\xD6\xD0"
            "A");
  EXPECT_EQ(Utf16ToText(Bytes({0x2D, 0x4E}), kCodePageGbk), "\xD6\xD0");
}

TEST(Utf16, UnicodePathsKeepCharactersOutsideGbk) {
  const std::string emoji = "😀";  // U+1F600, a surrogate pair in UTF-16
  const std::string utf16 = TextToUtf16("x" + emoji);
  EXPECT_EQ(utf16, Bytes({0x78, 0, 0x3D, 0xD8, 0x00, 0xDE, 0, 0}));
  EXPECT_EQ(Utf16ToText(utf16), "x" + emoji);
  EXPECT_EQ(Utf16ToGbk(utf16), "x?");
  // An unpaired surrogate is substituted on both paths.
  const std::string lone = Bytes({0x41, 0, 0x3D, 0xD8, 0x42, 0});
  EXPECT_EQ(Utf16ToText(lone), "A" + kReplacementUtf8 + "B");
  EXPECT_EQ(Utf16ToGbk(lone), "A?B");
  // A code page nobody knows gives nothing rather than a wrong guess.
  EXPECT_EQ(TextToUtf16("abc", 12345), "");
}

TEST(DecodeToUtf8, UsesTheDeclaredCharsetElseGbk) {
  const std::string gbk_page = "<p>\xC7\xE0\xBA\xCC\xE9\x46</p>";  // 青禾镕
  const std::string utf8_page = "<p>青禾😀</p>";
  struct {
    std::string bytes;
    const char* charset;
    std::string expected;
  } const cases[] = {
      {utf8_page, "utf-8", utf8_page},
      {utf8_page, "UTF-8", utf8_page},
      {utf8_page, "utf8", utf8_page},
      {"\xEF\xBB\xBFok", "utf-8", "ok"},
      {gbk_page, "gbk", "<p>青禾镕</p>"},
      // gb2312 pages decode as GBK, as browsers read them.
      {gbk_page, "gb2312", "<p>青禾镕</p>"},
      {gbk_page, "", "<p>青禾镕</p>"},
      {gbk_page, "no-such-charset", "<p>青禾镕</p>"},
      {gbk_page, "utf-8//IGNORE", "<p>青禾镕</p>"},
      {"\xA4\xA4\xA4\xE5", "big5", "中文"},
      {"caf\xE9", "iso-8859-1", "café"},
      {"\x94\x39\xFC\x36", "gb18030", "😀"},
      {"ok\xFF"
       "ok",
       "utf-8", "ok" + kReplacementUtf8 + "ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.charset);
    EXPECT_EQ(DecodeToUtf8(c.bytes, c.charset), c.expected);
  }
}

}  // namespace
}  // namespace qinghe
