// The window's command line.
#include <gtest/gtest.h>

#include "app/program_options.h"

namespace qinghe {
namespace {

// One command line per row. An exit_code of -1 means parsing must succeed with these field values.
// 0 or 2 means it must fail with that code and a message, and the other fields are ignored.
struct OptionCase {
  QStringList arguments;
  int exit_code;  // -1: parsed
  QString data_dir, market, notice;
  bool demo;
};

TEST(ProgramOptionsTest, ParsesTheOptionsAndRefusesBadOnes) {
  const QString p = QStringLiteral("qinghe");
  // Exit 0 for --help. Exit 2 for an unknown option, a stray argument, a missing value, a
  // non-http(s) or host-less URL, and --demo together with --market. Both the "--notice=value"
  // form and the "--market value" form parse.
  const OptionCase cases[] = {
      {{p}, -1, {}, {}, {}, false},
      {{p, QStringLiteral("--data-dir"), QStringLiteral("/tmp/x")},
       -1,
       QStringLiteral("/tmp/x"),
       {},
       {},
       false},
      {{p, QStringLiteral("--market"), QStringLiteral("http://127.0.0.1:8080"),
        QStringLiteral("--notice=https://notice.example")},
       -1,
       {},
       QStringLiteral("http://127.0.0.1:8080"),
       QStringLiteral("https://notice.example"),
       false},
      {{p, QStringLiteral("--demo")}, -1, {}, {}, {}, true},
      {{p, QStringLiteral("--help")}, 0, {}, {}, {}, false},
      {{p, QStringLiteral("--bogus")}, 2, {}, {}, {}, false},
      {{p, QStringLiteral("extra")}, 2, {}, {}, {}, false},
      {{p, QStringLiteral("--market")}, 2, {}, {}, {}, false},
      {{p, QStringLiteral("--market"), QStringLiteral("file:///etc")}, 2, {}, {}, {}, false},
      {{p, QStringLiteral("--notice"), QStringLiteral("javascript:alert(1)")},
       2,
       {},
       {},
       {},
       false},
      {{p, QStringLiteral("--market"), QStringLiteral("http://")}, 2, {}, {}, {}, false},
      {{p, QStringLiteral("--demo"), QStringLiteral("--market"), QStringLiteral("http://a.b")},
       2,
       {},
       {},
       {},
       false},
  };
  for (const OptionCase& c : cases) {
    // Each failure is labelled with its command line.
    SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
    const ParsedOptions parsed = ParseProgramOptions(c.arguments);
    if (c.exit_code >= 0) {
      EXPECT_FALSE(parsed.options.has_value());
      EXPECT_EQ(parsed.exit_code, c.exit_code);
      EXPECT_FALSE(parsed.message.isEmpty());
      continue;
    }
    // The parser's message is printed if a case meant to parse does not. The ASSERT ends the loop
    // there, since the field checks would dereference an empty optional.
    ASSERT_TRUE(parsed.options.has_value()) << parsed.message.toStdString();
    EXPECT_EQ(parsed.options->data_dir, c.data_dir);
    EXPECT_EQ(parsed.options->market_url, c.market);
    EXPECT_EQ(parsed.options->notice_url, c.notice);
    EXPECT_EQ(parsed.options->demo, c.demo);
  }
}

}  // namespace
}  // namespace qinghe
