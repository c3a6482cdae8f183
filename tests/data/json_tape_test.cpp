// A parsed text is read from simdjson's tape until the first write builds the tree. Both must
// give the same answers for every read, and the tape must accept exactly what the tree parser
// accepts. Each case parses a text twice: one document keeps its tape, the other is turned into
// the tree at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/encoding.h"
#include "data/json_document.h"
#include "data/json_tape.h"
#include "data/json_value.h"

namespace qinghe {
namespace {

// A document parsed from `text` and then held as the editable tree.
JsonDocument TreeDocument(const std::string& text, bool* parsed) {
  JsonDocument doc;
  *parsed = doc.Parse(text);
  // Asking for the editable root turns this document's tape into the tree, so every read on the
  // returned document is answered by the tree; `parsed` still holds what Parse reported.
  json_detail::EditableRoot(*doc.GetEngine());
  return doc;
}

// Wraps `inside` in `levels` copies of `open` and `close`: Nested(2, "[", "]", "") is "[[]]" and
// Nested(1, "{\"k\":", "}", "1") is {"k":1}.
std::string Nested(int levels, const char* open, const char* close, const char* inside) {
  std::string s;
  for (int i = 0; i < levels; ++i) s += open;
  s += inside;
  for (int i = 0; i < levels; ++i) s += close;
  return s;
}

TEST(JsonTapeTest, AcceptsExactlyWhatTheTreeParserAccepts) {
  // Accepted and refused texts side by side: numbers past double and 64-bit range, bad UTF-8 and
  // lone surrogates, trailing commas and bytes, a zero byte kept by its explicit length, and
  // nesting depths one apart so both parsers must agree about JsonDocument::kMaxDepth.
  const std::vector<std::string> texts = {
      R"({"a":1})",
      "[1,2,3]",
      "0",
      "-0",
      "-0.0",
      "1e400",
      "-1e400",
      "1e-400",
      "123456789012345678901234567890",
      "18446744073709551615",
      "9223372036854775808",
      "-9223372036854775809",
      "0.1",
      "1.7976931348623157e308",
      R"("text")",
      "true",
      "null",
      "",
      "   ",
      "\f",
      "\v1",
      " {} ",
      "{} x",
      "[1,]",
      R"({"a":1,})",
      "01",
      "1.",
      ".5",
      "+1",
      "\xEF\xBB\xBF{}",
      "{\"a\":\"\xC3\"}",
      "{\"a\":\"\xED\xA0\x80\"}",
      "{\"a\":\"\xF4\x90\x80\x80\"}",
      "{\"a\":\"\xC0\xAF\"}",
      R"({"a":"\ud83d"})",
      R"({"a":"\ude00x"})",
      R"({"a":"\ud83d\u0041"})",
      R"({"a":"\ud83d\ude00"})",
      R"({"a":"\u0000"})",
      "{\"a\":\"tab\there\"}",
      R"({"a":"\x41"})",
      "callback({\"a\":1})",
      "{'a':1}",
      "NaN",
      "Infinity",
      R"({"a":1,"a":2,"b":3,"a":4})",
      std::string("{\"a\":1}\0", 8),
      Nested(511, "[", "]", ""),
      Nested(512, "[", "]", ""),
      Nested(513, "[", "]", ""),
      Nested(512, "{\"k\":", "}", "1"),
      Nested(513, "{\"k\":", "}", "1"),
  };
  for (const std::string& text : texts) {
    // Only the first 40 bytes go into the trace, so the deeply nested texts do not flood a failure
    // report.
    SCOPED_TRACE(testing::PrintToString(text.substr(0, 40)));
    JsonDocument tape_doc;
    const bool tape_parsed = tape_doc.Parse(text);
    // Bytes that are not UTF-8 are mended before either parser sees them.
    const std::string mended = json_detail::IsValidUtf8(text) ? text : ValidUtf8(text);
    // The tree parser gets the document's depth limit, so a depth case differs only in which
    // parser reads it.
    const auto tree = json_detail::ParseJsonText(mended, JsonDocument::kMaxDepth);
    // A null result counts as refused, not only a discarded one, so the text "null" must be
    // refused by the tape as well.
    const bool tree_parsed = tree && !tree->is_null() && !tree->is_discarded();
    EXPECT_EQ(tape_parsed, tree_parsed);
    if (tree_parsed && tape_parsed) {
      // When both accept, their serialized forms must match byte for byte; a tree that cannot be
      // stringified compares as the empty string.
      EXPECT_EQ(tape_doc.ToJson(), json_detail::Stringify(*tree).value_or(""));
    }
  }
}

TEST(JsonTapeTest, EveryReadMatchesTheTree) {
  const std::string text = R"({
    "n": 1234567, "f": 19.9, "big": 12345678901234567890, "neg": -0.5, "e": 1e21,
    "s": "abc😀", "t": true, "nul": null, "中文": "值", "dup": 1, "dup": {"x": [1, 2]},
    "length": 3, "arr": [10, "b", null, {"length": "7"}, []],
    "obj": {"length": 4, "length": 5, "x": {"y": {"z": "deep"}}},
    "data": {"apiStack": [{"value": "{\"price\":{\"priceText\":\"19.9\"}}"}]},
    "__proto__": {"p": 1}, "constructor": 2
  })";
  const std::vector<std::string> paths = {
      "",
      "n",
      "f",
      "big",
      "neg",
      "e",
      "s",
      "s.length",
      "s[0]",
      "s.length.x",
      "t",
      "nul",
      "nul.x",
      "中文",
      "dup",
      "dup.x",
      "dup.x[1]",
      "dup.x.length",
      "length",
      "arr",
      "arr[0]",
      "arr[1]",
      "arr[2]",
      "arr[2].x",
      "arr[3]",
      "arr[3].length",
      "arr[4]",
      "arr[5]",
      "arr[5].x",
      "arr.length",
      "arr[01]",
      "arr[-1]",
      "arr[1.0]",
      "arr.toString",
      "arr.toString.x",
      "obj",
      "obj.length",
      "obj.x.y.z",
      "obj['x'][\"y\"].z",
      "obj.missing",
      "obj.missing.x",
      "obj.toString",
      "obj.hasOwnProperty",
      "obj.valueOf.x",
      "[0]",
      "['n']",
      "[\"中文\"]",
      "data.apiStack[0].value",
      "data.apiStack.length",
      "__proto__.p",
      "constructor",
      "missing",
      "missing.deeper",
      "n.x",
      "t.toString",
      "a(",
      "arr[",
      "obj..x",
      "obj.x;y",
  };
  bool tree_parsed = false;
  const JsonDocument tree = TreeDocument(text, &tree_parsed);
  ASSERT_TRUE(tree_parsed);
  JsonDocument tape;
  ASSERT_TRUE(tape.Parse(text));
  // Without this check, a parse that built the tree at once would leave the loop comparing the
  // tree with itself.
  ASSERT_TRUE(tape.GetEngine()->tape);
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    EXPECT_EQ(tape.GetText(path), tree.GetText(path));
    EXPECT_EQ(tape.GetText(path, true), tree.GetText(path, true));
    EXPECT_EQ(tape.GetType(path), tree.GetType(path));
    EXPECT_EQ(tape.GetCount(path), tree.GetCount(path));
    EXPECT_EQ(tape.GetKeys(path), tree.GetKeys(path));
    EXPECT_EQ(tape.HasMember(path), tree.HasMember(path));
    EXPECT_EQ(tape.GetNumber(path), tree.GetNumber(path));
    EXPECT_EQ(tape.GetMemberJson(path), tree.GetMemberJson(path));
    EXPECT_EQ(tape.GetObject(path).ToJson(), tree.GetObject(path).ToJson());
    // -1 and 9 lie outside every array in the text.
    for (int i : {-1, 0, 1, 3, 9}) {
      EXPECT_EQ(tape.GetItemText(i, path), tree.GetItemText(i, path));
      EXPECT_EQ(tape.GetItemText(i, path, true), tree.GetItemText(i, path, true));
    }
  }
  EXPECT_EQ(tape.ToJson(), tree.ToJson());
  // Reading never turns the tape into the tree.
  EXPECT_TRUE(tape.GetEngine()->tape);
}

TEST(JsonTapeTest, LongArraysReadByIndexMatchTheTree) {
  // Long arrays are read through a list of their elements made on first use; two long arrays,
  // one inside the other's elements, and the same array reached through two spellings.
  std::string text = R"({"a":[)";
  // Each a[i] is [i, i*1000+1], e.g. a[3] is [3,3001]; only a[150] runs to 100 elements,
  // [150,150001,...,150099], so a[150][99] is 150099.
  for (int i = 0; i < 200; ++i) {
    if (i) text += ',';
    text += "[" + std::to_string(i);
    for (int k = 1; k < (i == 150 ? 100 : 2); ++k) text += "," + std::to_string(i * 1000 + k);
    text += "]";
  }
  text += R"(],"b":[)";
  // b holds the strings "0", "-1", ... "-99", so b[42] is "-42" and b[100] is one past the end.
  for (int i = 0; i < 100; ++i) text += (i ? ",\"" : "\"") + std::to_string(-i) + "\"";
  text += "]}";
  bool tree_parsed = false;
  const JsonDocument tree = TreeDocument(text, &tree_parsed);
  ASSERT_TRUE(tree_parsed);
  JsonDocument tape;
  ASSERT_TRUE(tape.Parse(text));
  // a[200], b[100] and a[1][2] are past the end; "['a'][150][98]" reaches the same long array as
  // a[150] through another spelling.
  for (const char* path :
       {"a[0][0]", "a[63][1]", "a[64][0]", "a[150][99]", "a[150][50]", "a[199][1]", "a[200]",
        "['a'][150][98]", "a[150].length", "b[0]", "b[99]", "b[100]", "b[42]", "a[1][2]"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(tape.GetText(path), tree.GetText(path));
    EXPECT_EQ(tape.GetType(path), tree.GetType(path));
  }
  for (int i = 0; i < 200; i += 7) {
    // The first element of each a[i] is i itself, so item 0 reads back as the index in the path.
    EXPECT_EQ(tape.GetItemText(0, "a[" + std::to_string(i) + "]"), std::to_string(i));
  }
}

TEST(JsonTapeTest, FirstWriteBuildsTheTreeForEveryCopy) {
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse(R"({"a":{"b":[1,2]},"c":"x"})"));
  // The copy is taken before the write; the last expectation requires it to see the append made
  // through doc.
  const JsonDocument copy = doc;
  doc.AppendItem("3", "a.b", true);
  // The write cleared the tape flag: doc is now held as the tree.
  EXPECT_FALSE(doc.GetEngine()->tape);
  EXPECT_EQ(copy.ToJson(), R"({"a":{"b":[1,2,3]},"c":"x"})");

  // Writes that replace the whole root drop the tape; one that changes nothing keeps the data.
  JsonDocument other;
  ASSERT_TRUE(other.Parse(R"([1,2])"));
  // A root that does not parse is not taken; the array stays and the next lines write to it.
  other.SetRoot("not json", true);
  EXPECT_EQ(other.ToJson(), "[1,2]");
  other.RemoveItem(0);
  EXPECT_EQ(other.ToJson(), "[2]");
  // Each Parse gives a fresh tape, so each following write is the first write on that tape.
  ASSERT_TRUE(other.Parse(R"({"k":1})"));
  other.Clear();
  EXPECT_EQ(other.ToJson(), "{}");
  ASSERT_TRUE(other.Parse(R"({"k":1})"));
  other.Reset(JsonValueType::kArray);
  EXPECT_EQ(other.ToJson(), "[]");
  ASSERT_TRUE(other.Parse(R"({"k":1})"));
  other.Remove("k");
  EXPECT_EQ(other.ToJson(), "{}");
  ASSERT_TRUE(other.Parse(R"({"k":1})"));
  // The C++ literal is the three bytes a, backslash, b; the expected output keeps one backslash
  // before b.
  other.SetValue("k", "a\\b", false);
  EXPECT_EQ(other.ToJson(), R"({"k":"a\b"})");
}

}  // namespace
}  // namespace qinghe
