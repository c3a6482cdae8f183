#include "data/text_codec.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace qinghe {
namespace {

TEST(TextCodecTest, DecodesReferences) {
  const std::string letters25(25, 'q');
  const std::string a20(20, 'a');
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"AT&amp;T", "AT&T"},
      {"1&lt;2", "1<2"},
      {"3&gt;2", "3>2"},
      {"&#20013;", "中"},
      {"&#x4E2D;", "中"},
      {"&#X4e2d;", "中"},
      {"&AMP;", "&AMP;"},          // names are case-sensitive
      {"a&b=1&amp;c", "a&b=1&c"},  // the body "b=1&amp" is no name: restart at the inner "&"
      {"&" + letters25 + ";", "&" + letters25 + ";"},  // ";" beyond the 21-byte window
      {"&EmptyVerySmallSquare;", "▫"},                 // a 20-byte name still fits the window
      {"&" + a20 + "x;", "&" + a20 + "x;"},            // 21 bytes before ";": not seen
      {"&" + a20 + "&lt;", "&" + a20 + "<"},  // no ";" in the window: go on at its last "&"
      {"x &lt", "x &lt"},                     // under three bytes after "&": scan stops
      {"&lt;&lt", "<&lt"},
      {"&#1114112;", ""},                          // beyond U+10FFFF: removed without trace
      {"a&#9999999999999;b&#x1000000000;", "ab"},  // beyond 32 bits: still out of range
      {"&#1114111;", "\xF4\x8F\xBF\xBF"},
      {"", ""},
      {"&lang;&rang;", "⟨⟩"},  // the later table rows win
      {"&nbsp;&copy;&hellip;&euro;", "\u00a0©…€"},
      {"&;&a;&#;", "&;&a;&#;"},
      {"&#x;&#12a;&#xZ1;&#-1;", "&#x;&#12a;&#xZ1;&#-1;"},
      {"&&amp;", "&&"},
      {"&amp;amp;", "&amp;"},              // decoded once
      {"😀 &#128512; &#x1F600;", "😀 😀 😀"},  // characters outside GBK are kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    TextCodec codec;
    codec.DecodeText(c.in);
    EXPECT_EQ(codec.GetText(), c.out);
    EXPECT_EQ(codec.GetUtf8(), c.out);
  }
}

TEST(TextCodecTest, ZeroBytesAndInvalidUtf8) {
  TextCodec codec;
  codec.DecodeUtf8("ab&#0;cd");
  EXPECT_EQ(codec.GetUtf8(), std::string("ab\0cd", 5));
  EXPECT_EQ(codec.GetText(), "ab");  // the text ends at the written zero
  EXPECT_EQ(codec.GetUtf16(), u"ab");

  codec.DecodeUtf8(std::string("x&amp;\0&amp;", 12));  // input is read up to its first zero
  EXPECT_EQ(codec.GetUtf8(), "x&");

  codec.DecodeUtf8("\xff&amp;\xc3");
  EXPECT_EQ(codec.GetUtf8(), "\xff&\xc3");
  EXPECT_EQ(codec.GetText(), "\uFFFD&\uFFFD");
  EXPECT_EQ(codec.GetUtf16(), u"\uFFFD&\uFFFD");

  codec.DecodeUtf8("&#xD800;");  // a surrogate is written; as text each of its bytes is U+FFFD
  EXPECT_EQ(codec.GetUtf8(), "\xED\xA0\x80");
  EXPECT_EQ(codec.GetText(), "\uFFFD\uFFFD\uFFFD");

  codec.DecodeUtf8("中&#x1F600;");
  EXPECT_EQ(codec.GetUtf16(), u"中😀");
}

TEST(TextCodecTest, EncodeCodePoint) {
  struct Case {
    std::int32_t cp;
    std::string bytes;
  } cases[] = {
      {0, std::string(1, '\0')},
      {0x41, "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0x110000, ""},
      {-1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cp);
    std::array<char, 4> bytes{};
    const int n = TextCodec::EncodeCodePoint(c.cp, bytes);
    EXPECT_EQ(std::string(bytes.data(), static_cast<std::size_t>(n)), c.bytes);
  }
}

TEST(TextCodecTest, EntityTable) {
  const auto table = EntityTable();
  // Every single-code-point name of HTML 4 and HTML5 the window can see, aliases included
  // (U+2145 is both "DD" and "CapitalDifferentialD"); HTML 4 names stay case-sensitive.
  ASSERT_EQ(table.size(), 2013u);
  EXPECT_STREQ(table.front().name, "Tab");
  EXPECT_EQ(table.front().code_point, 9);
  EXPECT_STREQ(table.back().name, "zopf");
  EXPECT_EQ(table.back().code_point, 120171);
  std::set<std::string> names;
  std::size_t longest = 0;
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (i > 0) {
      EXPECT_LE(table[i - 1].code_point, table[i].code_point) << table[i].name;
    }
    names.insert(table[i].name);
    longest = std::max(longest, std::string(table[i].name).size());
  }
  EXPECT_EQ(longest, 20u);         // fits the 21-byte window with its ";"
  EXPECT_EQ(names.size(), 2011u);  // "lang" and "rang" appear twice

  TextCodec codec;
  EXPECT_EQ(codec.names().size(), 2011);
  for (auto [name, cp] : {std::pair{"lang", 10216},
                          {"rang", 10217},
                          {"CapitalDifferentialD", 8517},
                          {"DD", 8517},
                          {"EmptyVerySmallSquare", 9643},
                          {"amp", 38},
                          {"nbsp", 160},
                          {"hellip", 8230},
                          {"zopf", 120171}}) {
    EXPECT_EQ(codec.names().Get(name), cp) << name;
  }
}

TEST(TextIntMapTest, PutGetRemoveAndGrowth) {
  EXPECT_EQ(TextIntMap::Hash(""), 0u);
  EXPECT_EQ(TextIntMap::Hash("amp"), 96708u);              // (97 * 31 + 109) * 31 + 112
  EXPECT_EQ(TextIntMap::BucketIndex(0xFFFFFFFFu, 16), 1);  // -1 mod 16, absolute
  EXPECT_EQ(TextIntMap::BucketIndex(35u, 16), 3);

  TextIntMap map;
  EXPECT_EQ(map.bucket_count(), 16);
  bool found = true;
  EXPECT_EQ(map.Get("x", &found), 0);
  EXPECT_FALSE(found);
  EXPECT_TRUE(map.Put("x", 1));
  EXPECT_FALSE(map.Put("x", 2, /*keep_existing=*/true));
  EXPECT_EQ(map.Get("x"), 1);
  EXPECT_TRUE(map.Put("x", 3));
  EXPECT_EQ(map.Get("x", &found), 3);
  EXPECT_TRUE(found);
  EXPECT_TRUE(map.Remove("x"));
  EXPECT_FALSE(map.Remove("x"));

  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(map.Put("key" + std::to_string(i), i));
  EXPECT_EQ(map.size(), 1000);
  EXPECT_GT(map.rehash_count(), 0);
  EXPECT_EQ(map.bucket_count() & (map.bucket_count() - 1), 0);  // a power of two
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(map.Get("key" + std::to_string(i)), i);
  EXPECT_EQ(map.Get(std::string("key1\0", 5)), 0);  // keys compare byte for byte

  EXPECT_FALSE(map.Create(-1, false));
  EXPECT_FALSE(map.Create(64, false, 0.0, true));
  EXPECT_FALSE(map.Create(64, false, 1.5, true));
  EXPECT_EQ(map.size(), 1000);
  ASSERT_TRUE(map.Create(3000, false, 1.0, true));
  EXPECT_EQ(map.bucket_count(), 4096);
  EXPECT_EQ(map.Get("key999"), 999);
  ASSERT_TRUE(map.Create(5, true));
  EXPECT_EQ(map.bucket_count(), 8);
  EXPECT_EQ(map.size(), 0);
  EXPECT_EQ(map.Get("key999"), 0);
}

}  // namespace
}  // namespace qinghe
