/*
 * Turns the command line into ProgramOptions with QCommandLineParser, or into a message and exit
 * code for the caller to print. Options are declared, the arguments parsed, then checked in a
 * fixed order. The first check that fails returns code 2 with its message. --help returns code 0
 * with the help text. Only a run that passes every check carries options.
 */
#include "app/program_options.h"

#include <QCommandLineParser>
#include <QUrl>

namespace qinghe {
namespace {

bool IsWebAddress(const QString& text) {
  const QUrl url(text, QUrl::StrictMode);
  return url.isValid() &&
         (url.scheme() == QStringLiteral("http") || url.scheme() == QStringLiteral("https")) &&
         !url.host().isEmpty();
}

}  // namespace

ParsedOptions ParseProgramOptions(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("青禾店铺上新监控"));
  const QCommandLineOption help_option({QStringLiteral("h"), QStringLiteral("help")},
                                       QStringLiteral("Show this help."));
  const QCommandLineOption data_dir(QStringLiteral("data-dir"),
                                    QStringLiteral("Folder of sj.db and the picture cache."),
                                    QStringLiteral("DIR"));
  const QCommandLineOption market(
      QStringLiteral("market"),
      QStringLiteral("Base URL replacing every marketplace host, e.g. http://127.0.0.1:8080."),
      QStringLiteral("URL"));
  const QCommandLineOption notice(QStringLiteral("notice"),
                                  QStringLiteral("Base URL of the notice pages."),
                                  QStringLiteral("URL"));
  const QCommandLineOption demo(
      QStringLiteral("demo"),
      QStringLiteral("Start a simulated marketplace on loopback with a fresh data folder and "
                     "work against it."));
  parser.addOption(help_option);
  parser.addOption(data_dir);
  parser.addOption(market);
  parser.addOption(notice);
  const QCommandLineOption demo_smoke(
      QStringLiteral("demo-smoke"),
      QStringLiteral("With --demo: add a shop of the simulated marketplace and update it with "
                     "the window's own buttons, print the log and quit (status 0 when both "
                     "worked). An installation check."));
  parser.addOption(demo);
  parser.addOption(demo_smoke);
  const QCommandLineOption direct(
      QStringLiteral("direct"),
      QStringLiteral("Ask the marketplace with the program's own connection (直接连接) for this "
                     "run instead of the embedded browser, whatever 网络方式 says."));
  parser.addOption(direct);

  ParsedOptions result;
  // Fails on an unknown option or a missing value, e.g. a trailing "--market" with nothing after
  // it.
  if (!parser.parse(arguments)) {
    result.message = parser.errorText() + QStringLiteral("\n\n") + parser.helpText();
    result.exit_code = 2;
    return result;
  }
  // Looked at before the positional check, so "--help extra" still prints the help, with exit_code
  // left at 0.
  if (parser.isSet(help_option)) {
    result.message = parser.helpText();
    return result;
  }
  if (!parser.positionalArguments().isEmpty()) {
    result.message = QStringLiteral("Unexpected argument: ") + parser.positionalArguments()[0] +
                     QStringLiteral("\n\n") + parser.helpText();
    result.exit_code = 2;
    return result;
  }

  ProgramOptions options;
  options.data_dir = parser.value(data_dir);
  options.market_url = parser.value(market);
  options.notice_url = parser.value(notice);
  options.demo = parser.isSet(demo);
  options.demo_smoke = parser.isSet(demo_smoke);
  options.direct_connection = parser.isSet(direct);
  // The checks run in this order, and only the first failure is reported.
  if (options.demo_smoke && !options.demo) {
    result.message = QStringLiteral("--demo-smoke needs --demo");
    result.exit_code = 2;
    return result;
  }
  // Empty means not given, so only given addresses are checked. The market address goes first, so
  // when both are bad only it is named.
  for (const QString* url : {&options.market_url, &options.notice_url}) {
    if (!url->isEmpty() && !IsWebAddress(*url)) {
      result.message = QStringLiteral("Not an http or https address: ") + *url;
      result.exit_code = 2;
      return result;
    }
  }
  // "--data-dir=" sets the option with an empty value; isSet tells that apart from leaving the
  // option out.
  if (parser.isSet(data_dir) && options.data_dir.isEmpty()) {
    result.message = QStringLiteral("--data-dir needs a folder");
    result.exit_code = 2;
    return result;
  }
  if (options.demo && !options.market_url.isEmpty()) {
    result.message = QStringLiteral("--demo starts its own marketplace; leave out --market");
    result.exit_code = 2;
    return result;
  }
  result.options = options;
  return result;
}

}  // namespace qinghe
