#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace qinghe {

// The command line of the window. Without options the program behaves as it always has.
struct ProgramOptions {
  QString data_dir;         // --data-dir DIR: folder of sj.db and the picture cache
  QString market_url;       // --market URL: one base address replacing every marketplace host
  QString notice_url;       // --notice URL: base address of the notice pages
  bool demo = false;        // --demo: run against a simulated marketplace started for this run
  bool demo_smoke = false;  // --demo-smoke: with --demo, add a shop, update, print the log, quit
  // --direct: this run asks with the direct transport, whatever "网络方式" says (not kept)
  bool direct_connection = false;
};

struct ParsedOptions {
  std::optional<ProgramOptions> options;  // nothing on a usage error or --help
  QString message;                        // the usage text or the error, for stderr
  int exit_code = 0;                      // 0 for --help, 2 for a usage error
};

// Parses the arguments (arguments[0] is the program). Addresses must be http or https URLs with
// a host.
ParsedOptions ParseProgramOptions(const QStringList& arguments);

}  // namespace qinghe
