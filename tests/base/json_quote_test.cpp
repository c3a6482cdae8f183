#include "base/json_quote.h"

#include <gtest/gtest.h>

#include <string>

namespace qinghe {
namespace {

struct QuoteCase {
  std::string text;
  std::string required;  // JsonQuoting::kRequired
  std::string visible;   // JsonQuoting::kVisible
};

TEST(JsonQuoted, EachQuotingEscapesWhatItPromises) {
  const QuoteCase cases[] = {
      {"", R"("")", R"("")"},
      {"123456", R"("123456")", R"("123456")"},
      // Quote and backslash stay part of the value in both.
      {R"(a"b\c)", R"("a\"b\\c")", R"("a\"b\\c")"},
      {"\n\r\t", R"("\n\r\t")", R"("\n\r\t")"},
      // \b and \f by name only where a script engine would write them so.
      {"\b\f", R"("\u0008\u000c")", R"("\b\f")"},
      {std::string("\x01\x1f", 2), R"("\u0001\u001f")", R"("\u0001\u001f")"},
      // DEL and the invisible characters pass as bytes in request data, visibly in stored JSON.
      {"\x7f", "\"\x7f\"", R"("\u007f")"},
      {"a\u200eb\u2028", "\"a\u200eb\u2028\"", R"("a\u200eb\u2028")"},
      // Printable UTF-8 passes unchanged in both.
      {"新品 ✓", "\"新品 ✓\"", "\"新品 ✓\""},
      // Malformed UTF-8: its own bytes in request data, U+FFFD per bad piece in stored JSON.
      {"a\xff"
       "b",
       "\"a\xff"
       "b\"",
       "\"a\xEF\xBF\xBD"
       "b\""},
      {"\xe6\x96", "\"\xe6\x96\"", "\"\xEF\xBF\xBD\""},
  };
  for (const QuoteCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(JsonQuoted(c.text), c.required);
    EXPECT_EQ(JsonQuoted(c.text, JsonQuoting::kVisible), c.visible);
  }
}

TEST(JsonQuoted, AppendsAfterWhatIsThere) {
  std::string out = "[";
  AppendJsonQuoted(out, "x");
  out += ',';
  AppendJsonQuoted(out, "\b", JsonQuoting::kVisible);
  EXPECT_EQ(out, R"(["x","\b")");
}

}  // namespace
}  // namespace qinghe
