#include "data/json_document.h"

#include <gtest/gtest.h>

#include <string>

namespace qinghe {
namespace {

// A new-arrival style answer body with the value kinds the marketplace sends.
constexpr const char* kFixture = R"({
  "n": 1234567, "f": 19.9, "big": 12345678901234, "tiny": 0.00001, "neg": -0.5,
  "s": "abc", "t": true, "nul": null, "中文": "值", "q": "he said \"hi\"",
  "listItem": [{"title": "a"}, {"title": "b"}, {"title": "c"}],
  "obj": {"length": 4, "x": 1},
  "data": {"shop": {"name": "青禾"}}
})";

JsonDocument Fixture() {
  JsonDocument doc;
  EXPECT_TRUE(doc.Parse(kFixture));
  return doc;
}

TEST(JsonDocumentTest, ParseAcceptsJsonValuesAndRefusesEverythingElse) {
  struct Case {
    std::string text;
    bool ok;
  } cases[] = {
      {R"({"a":1})", true},
      {"[1,2]", true},
      {"5", true},
      {"false", true},
      {R"("text")", true},
      {"", false},
      {"  \r\n", false},
      {"null", false},
      {R"(mtopjsonp1({"a":1}))", false},  // jsonp still wrapped in its call
      {R"({"a":1} trailing)", false},
      {"{a:1}", false},
      {"{'a':1}", false},
      {R"({"a":)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    JsonDocument doc;
    EXPECT_EQ(doc.Parse(c.text), c.ok);
    if (!c.ok) {
      // A failed parse leaves a null root: every read is empty.
      EXPECT_EQ(doc.GetText("a"), "");
      EXPECT_EQ(doc.GetCount(), 0);
      EXPECT_EQ(doc.GetType(), JsonValueType::kNull);
      EXPECT_TRUE(doc.GetKeys().empty());
    }
  }
}

TEST(JsonDocumentTest, BytesThatAreNotUtf8ReadAsReplacementCharacters) {
  // One bad byte in a title must not cost the whole answer: each becomes U+FFFD.
  const std::string fffd = "\xEF\xBF\xBD";
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse("{\"a\":\"\xff\xfe\",\"title\":\"新品\xFF上市\",\"n\":[1,2]}"));
  EXPECT_EQ(doc.GetText("a"), fffd + fffd);
  EXPECT_EQ(doc.GetText("title"), "新品" + fffd + "上市");
  EXPECT_EQ(doc.GetCount("n"), 2);
  // A sequence cut short inside a character (one U+FFFD per byte), and one in a member name.
  ASSERT_TRUE(doc.Parse("{\"k\xC3\":\"\xE6\x96\"}"));
  EXPECT_EQ(doc.GetKeys(), std::vector<std::string>{"k" + fffd});
  EXPECT_EQ(doc.GetText("[\"k" + fffd + "\"]"), fffd + fffd);
  // Still no JSON after mending: refused as before.
  EXPECT_FALSE(doc.Parse("{\"a\":\xff}"));
}

TEST(JsonDocumentTest, LoneSurrogateEscapesReadAsReplacementCharacter) {
  // A title cut inside an emoji leaves half a surrogate pair; the rest of the answer still reads.
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse(R"({"t":"ab\ud83d","u":"\udc00x","pair":"\ud83d\ude00",)"
                        R"("literal":"\\ud83d","list":[1]})"));
  EXPECT_EQ(doc.GetText("t"), "ab\uFFFD");
  EXPECT_EQ(doc.GetText("u"), "\uFFFDx");
  EXPECT_EQ(doc.GetText("pair"), "😀");
  EXPECT_EQ(doc.GetText("literal"), "\\ud83d");
  EXPECT_EQ(doc.GetCount("list"), 1);
  EXPECT_FALSE(doc.Parse(R"({"t":"\ud83d")"));  // still refused when otherwise broken
}

TEST(JsonDocumentTest, GetTextReadsPaths) {
  const JsonDocument doc = Fixture();
  struct Case {
    const char* path;
    const char* text;
  } cases[] = {
      {"n", "1234567"},
      {"f", "19.9"},
      {"big", "1.234567890123e+13"},  // "%.13g" of a 14-digit integer
      {"tiny", "1e-05"},
      {"neg", "-0.5"},
      {"s", "abc"},
      {"q", "he said \"hi\""},
      {"t", "true"},
      {"中文", "值"},
      {"listItem[1].title", "b"},
      {"listItem[0]['title']", "a"},
      {"listItem [ 2 ] . title", "c"},
      {R"(["s"])", "abc"},
      {"['data'].shop.name", "青禾"},
      {"listItem.length", "3"},
      {"s.length", "3"},
      {"obj", R"({"length":4,"x":1})"},
      {"nul", ""},
      {"missing", ""},
      {"listItem[3].title", ""},
      {"data.item.favcount", ""},  // data.item is absent
      {"", ""},                    // the empty path names nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(doc.GetText(c.path), c.text);
  }
  EXPECT_EQ(doc.GetText("s", true), R"("abc")");
  EXPECT_EQ(doc.GetText("listItem[0]", true), R"({"title":"a"})");
  EXPECT_EQ(doc.GetText("missing", true), "");
}

TEST(JsonDocumentTest, GetTypeAndGetCount) {
  const JsonDocument doc = Fixture();
  struct Case {
    const char* path;
    JsonValueType type;
    int count;
  } cases[] = {
      {"", JsonValueType::kObject, 0},  // an object without "length" counts 0
      {"n", JsonValueType::kNumber, 0},
      {"s", JsonValueType::kString, 0},
      {"t", JsonValueType::kBoolean, 0},
      {"nul", JsonValueType::kNull, 0},
      {"listItem", JsonValueType::kArray, 3},
      {"listItem[0]", JsonValueType::kObject, 0},
      {"obj", JsonValueType::kObject, 4},  // counted by its own "length" member
      {"missing", JsonValueType::kNull, 0},
      {"missing.deeper", JsonValueType::kOther, 0},
      {"s.toJSONString", JsonValueType::kOther, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(doc.GetType(c.path), c.type);
    EXPECT_EQ(doc.GetCount(c.path), c.count);
  }
  // GetType joins every path with "." to the root, so a leading bracket does not evaluate
  // there, while GetText and GetCount take it.
  EXPECT_EQ(doc.GetType("['listItem']"), JsonValueType::kOther);
  EXPECT_EQ(doc.GetCount("['listItem']"), 3);

  JsonDocument array;
  ASSERT_TRUE(array.Parse("[1,[2,3],{}]"));
  EXPECT_EQ(array.GetType(), JsonValueType::kArray);
  EXPECT_EQ(array.GetCount(), 3);
  EXPECT_EQ(array.GetCount("[1]"), 2);
  EXPECT_EQ(array.GetText("[1][0]"), "2");

  // A number reads by "%.13g" through a member path, but through a path starting with "[" it
  // keeps the script's shortest round-trip text.
  JsonDocument numbers;
  ASSERT_TRUE(numbers.Parse(R"({"x":0.30000000000000004,"a":[0.30000000000000004]})"));
  EXPECT_EQ(numbers.GetText("x"), "0.3");
  EXPECT_EQ(numbers.GetText("a[0]"), "0.3");
  EXPECT_EQ(numbers.GetText("['x']"), "0.30000000000000004");
}

TEST(JsonDocumentTest, PathsThatAreNotMemberAccessReadNothing) {
  JsonDocument doc = Fixture();
  const std::string before = doc.ToJson();
  for (const char* path : {"listItem[0", "listItem]0[", "listItem[0]]", "a..b", "listItem[i]",
                           "listItem[0+1]", "s.toString()", "s;n", "[", "['s]", "n = 1", ".s", "s.",
                           "listItem[\"0\"'", "constructor.constructor('x')()"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(doc.GetText(path), "");
    EXPECT_EQ(doc.GetText(path, true), "");
    EXPECT_EQ(doc.GetCount(path), 0);
    EXPECT_EQ(doc.GetType(path), JsonValueType::kOther);
    EXPECT_TRUE(doc.GetKeys(path).empty());
    doc.SetValue(path, "x", false);
    doc.Remove(path);
  }
  EXPECT_EQ(doc.ToJson(), before);
}

TEST(JsonDocumentTest, GetKeysInOrderOfArrival) {
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse(R"({"z":1,"a":{"y":2,"b":3},"m":[5,6],"z":9})"));
  // A repeated name keeps its first place and takes its last value.
  EXPECT_EQ(doc.GetKeys(), (std::vector<std::string>{"z", "a", "m"}));
  EXPECT_EQ(doc.GetText("z"), "9");
  EXPECT_EQ(doc.GetKeys("a"), (std::vector<std::string>{"y", "b"}));
  EXPECT_EQ(doc.GetKeys("m"), (std::vector<std::string>{"0", "1"}));
  EXPECT_TRUE(doc.GetKeys("z").empty());
  for (const std::string& key : doc.GetKeys()) {
    EXPECT_NE(key, "toJSONString");
    EXPECT_NE(key, "parseJSON");
  }
}

TEST(JsonDocumentTest, ToJsonEscapesInvisibleCharacters) {
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse(
      R"({"e": "\u0001\b\t\n\f\r\"\\/\u001f", "u": "\u007f\u0085\u009f\u00a0\u00ad\u0600\u0604\u070f\u17b4\u17b5\u200b\u200c\u200f\u2028\u202f\u2060\u206f\ufeff\ufff0\uffff",
          "raw": "中文😀", "nums": [1e21, 0.1, 123456789012, 1.5e-7, -0, 100],
          "nested": {"a": [], "b": {}}})"));
  EXPECT_EQ(doc.ToJson(), R"({"e":"\u0001\b\t\n\f\r\"\\/\u001f",)"
                          R"("u":"\u007f\u0085\u009f)"
                          "\u00a0"
                          R"(\u00ad\u0600\u0604\u070f\u17b4\u17b5)"
                          "\u200b"
                          R"(\u200c\u200f\u2028\u202f\u2060\u206f\ufeff\ufff0\uffff",)"
                          R"("raw":"中文😀","nums":[1e+21,0.1,123456789012,1.5e-7,0,100],)"
                          R"("nested":{"a":[],"b":{}}})");
}

TEST(JsonDocumentTest, SetValueKeepsBackslashesForToJson) {
  JsonDocument doc;
  doc.SetValue("path", R"(C:\dir)", false);
  doc.SetValue("u", R"(\u4e2d)", false);
  doc.SetValue("quote", "it's \"so\"\r\n", false);
  // Each backslash comes out once, unescaped; a JSON escape in the value passes through.
  EXPECT_EQ(doc.ToJson(), R"({"path":"C:\dir","u":"\u4e2d","quote":"it's \"so\"\r\n"})");
  EXPECT_EQ(doc.GetText("path"), "C:\u2400dir");
  EXPECT_EQ(doc.GetText("quote"), "it's \"so\"\r\n");

  doc.SetValue("o", R"({"k":[1,2]})", true);
  EXPECT_EQ(doc.GetText("o.k[1]"), "2");
  doc.SetValue("o.k[0]", "7", true);
  EXPECT_EQ(doc.GetText("o.k[0]"), "7");
  doc.SetValue("e", "", true);  // an empty raw value is an empty object
  EXPECT_EQ(doc.GetType("e"), JsonValueType::kObject);
  doc.SetValue("o", "{not json", true);
  EXPECT_EQ(doc.GetText("o.k[1]"), "2");
  doc.SetValue("gone.x", "1", true);  // through a missing member: nothing happens
  EXPECT_EQ(doc.GetType("gone"), JsonValueType::kNull);
}

TEST(JsonDocumentTest, CopiesShareOneRootSeparateDocumentsNever) {
  JsonDocument a;
  ASSERT_TRUE(a.Parse(R"({"x":1})"));
  JsonDocument copy = a;
  EXPECT_EQ(copy.GetEngine(), a.GetEngine());
  copy.SetMemberNumber("x", 2);
  EXPECT_EQ(a.GetText("x"), "2");
  a.Clear();
  EXPECT_EQ(copy.GetText("x"), "");

  JsonDocument other;
  ASSERT_TRUE(other.Parse(R"({"x":1})"));
  EXPECT_NE(other.GetEngine(), a.GetEngine());
  other.SetMemberNumber("x", 3);
  EXPECT_EQ(a.GetText("x"), "");

  // GetObject hands out an independent document.
  JsonDocument sub = other.GetObject("x");
  EXPECT_EQ(sub.GetType(), JsonValueType::kNumber);
  ASSERT_TRUE(a.Parse(R"({"inner":{"v":1}})"));
  JsonDocument inner = a.GetObject("inner");
  inner.SetMemberNumber("v", 5);
  EXPECT_EQ(a.GetText("inner.v"), "1");

  // Parse gives a document a root of its own; the copy keeps the old one.
  JsonDocument before = a;
  ASSERT_TRUE(a.Parse(R"({"inner":2})"));
  EXPECT_EQ(before.GetText("inner.v"), "1");
  EXPECT_EQ(a.GetText("inner"), "2");
}

TEST(JsonDocumentTest, ItemDetailsAnswerWithJsonStringInside) {
  // The details answer carries its price block as a JSON text inside a string member.
  const std::string outer_text =
      R"({"api":"mtop.taobao.detail.getdetail","ret":["SUCCESS::调用成功"],"data":{)"
      R"("apiStack":[{"name":"esi","value":"{\"price\":{\"transmitPrice\":{\"priceText\":\"19.9\"}},)"
      R"(\"item\":{\"vagueSellCount\":\"1.2万+\",\"title\":\"夏季\\\"新款\\\" T恤\"}}"}],)"
      R"("item":{"itemId":"612345678901","favcount":"356"}}})";
  JsonDocument outer;
  outer.Clear();
  ASSERT_TRUE(outer.Parse(outer_text));
  const std::string value = outer.GetText("data.apiStack[0].value");
  ASSERT_FALSE(value.empty());
  EXPECT_EQ(outer.GetText("data.item.favcount"), "356");
  EXPECT_EQ(outer.GetText("data.item.itemId"), "612345678901");

  JsonDocument inner;
  inner.Clear();
  ASSERT_TRUE(inner.Parse(value));
  EXPECT_EQ(inner.GetText("price.transmitPrice.priceText"), "19.9");
  EXPECT_EQ(inner.GetText("item.vagueSellCount"), "1.2万+");
  EXPECT_EQ(inner.GetText("item.title"), "夏季\"新款\" T恤");
  EXPECT_EQ(inner.GetText("price.shopProm"), "");
}

TEST(JsonDocumentTest, EditingOperations) {
  JsonDocument doc;
  doc.AppendItem("a");
  doc.AppendItem(R"({"k":1})", "", true);
  doc.AppendItem(R"(it\'s \u4e2d)");
  doc.AppendItem("it's");  // an unescaped quote ends the literal: nothing is appended
  EXPECT_EQ(doc.ToJson(), R"(["a",{"k":1},"it's 中"])");
  doc.RemoveItem(-1);
  doc.RemoveItem(0);
  EXPECT_EQ(doc.ToJson(), R"([{"k":1}])");
  EXPECT_EQ(doc.GetItemText(0, "", true), R"({"k":1})");
  EXPECT_EQ(doc.GetItemObject(0).GetText("k"), "1");
  doc.SetItem(2, "x", false);  // past the end: the gap reads as undefined, written as null
  EXPECT_EQ(doc.ToJson(), R"([{"k":1},null,"x"])");
  EXPECT_EQ(doc.GetType("1"), JsonValueType::kOther);

  doc.Reset(JsonValueType::kObject);
  doc.AppendItem("x", "list");
  doc.AppendItem("3", "list", true);
  doc.SetMemberCode("more", R"([1,2,3,4])");
  doc.RemoveElement("more[1]");
  EXPECT_EQ(doc.ToJson(), R"({"list":["x",3],"more":[1,3,4]})");
  EXPECT_EQ(doc.GetItemText(1, "list"), "3");
  doc.Remove("more[0]");
  EXPECT_EQ(doc.GetType("more[0]"), JsonValueType::kNull);
  EXPECT_EQ(doc.GetKeys("more"), (std::vector<std::string>{"1", "2"}));
  doc.Remove("list");
  EXPECT_EQ(doc.ToJson(), R"({"more":[null,3,4]})");

  doc.SetMemberNumber("p", 1.23456789012345);
  EXPECT_EQ(doc.GetText("p"), "1.234567890123");
  doc.SetMemberCode("s", R"("12.5")");
  doc.SetMemberCode("nul", "null");
  EXPECT_DOUBLE_EQ(doc.GetNumber("s"), 12.5);
  EXPECT_DOUBLE_EQ(doc.GetNumber("more"), 0);
  EXPECT_TRUE(doc.HasMember("s"));
  EXPECT_FALSE(doc.HasMember("nul"));
  EXPECT_FALSE(doc.HasMember("absent"));
  EXPECT_EQ(doc.GetMemberJson("s"), R"("12.5")");

  doc.Reset(JsonValueType::kString);  // not a container type: nothing changes
  EXPECT_TRUE(doc.HasMember("p"));
  doc.Reset(JsonValueType::kArray);
  EXPECT_EQ(doc.ToJson(), "[]");
  doc.SetRoot("abc", false);
  EXPECT_EQ(doc.GetType(), JsonValueType::kString);
  doc.SetRoot(R"({"r":true})", true);
  EXPECT_EQ(doc.GetText("r"), "true");
}

// Input built to break a parser or an evaluator: the answer is refused or read, never a crash
// or a hang.
TEST(JsonDocumentTest, HostileInputDeepNesting) {
  JsonDocument doc;
  const std::string deep_arrays = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_FALSE(doc.Parse(deep_arrays));
  EXPECT_EQ(doc.GetCount(), 0);
  std::string deep_objects;
  for (int i = 0; i < 100000; ++i) deep_objects += R"({"a":)";
  deep_objects += "1" + std::string(100000, '}');
  EXPECT_FALSE(doc.Parse(deep_objects));
  EXPECT_FALSE(doc.Parse(std::string(100000, '[')));

  // The depth limit sits exactly at kMaxDepth.
  const int limit = JsonDocument::kMaxDepth;
  EXPECT_TRUE(doc.Parse(std::string(limit, '[') + std::string(limit, ']')));
  EXPECT_FALSE(doc.Parse(std::string(limit + 1, '[') + std::string(limit + 1, ']')));
}

TEST(JsonDocumentTest, HostileInputManyMembers) {
  JsonDocument doc;
  // An object with many members and repeated names.
  std::string many = "{";
  for (int i = 0; i < 200000; ++i)
    many += "\"k" + std::to_string(i % 150000) + "\":" + std::to_string(i) + ",";
  many += "\"end\":0}";
  ASSERT_TRUE(doc.Parse(many));
  EXPECT_EQ(doc.GetKeys().size(), 150001u);
  EXPECT_EQ(doc.GetText("k7"), "150007");
}

TEST(JsonDocumentTest, HostileInputHugeAnswer) {
  JsonDocument doc;
  // A 50 MiB answer.
  const std::string title(2000, 'x');
  std::string big = R"({"data":{"list":[)";
  int items = 0;
  while (big.size() < 50u * 1024 * 1024) {
    if (items) big += ',';
    big += R"({"itemId":")" + std::to_string(items) + R"(","title":")" + title + "\"}";
    ++items;
  }
  big += "]}}";
  ASSERT_TRUE(doc.Parse(big));
  EXPECT_EQ(doc.GetCount("data.list"), items);
  EXPECT_EQ(doc.GetText("data.list[" + std::to_string(items - 1) + "].itemId"),
            std::to_string(items - 1));
}

TEST(JsonDocumentTest, HostileInputPaths) {
  JsonDocument doc;
  // A path of 100,000 accessors and one with a huge index.
  ASSERT_TRUE(doc.Parse(R"({"a":[1]})"));
  std::string long_path = "a";
  for (int i = 0; i < 100000; ++i) long_path += "[0]";
  EXPECT_EQ(doc.GetText(long_path), "");
  doc.SetValue("a[4000000000]", "1", true);
  doc.SetValue("a[99999999]", "1", true);
  EXPECT_EQ(doc.GetCount("a"), 1);
}

}  // namespace
}  // namespace qinghe
