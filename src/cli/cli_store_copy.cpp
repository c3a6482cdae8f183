/*
 * Runs the "store copy" command. It parses --from and --to, checks that the local file exists, is
 * not empty, opens, and passes CopySourceProblem, and only then connects to the server and
 * migrates its schema. A SignalWatch turns Ctrl-C or SIGTERM into a stop request whose token both
 * the connect and the copy watch. The per-table results go to `out` as a tab-separated table, and
 * diagnostics go to `err`.
 */
#include "cli/cli_store_copy.h"

#include <cinttypes>
#include <filesystem>
#include <stop_token>

#include "cli/exit_status.h"
#include "cli/signal_watch.h"
#include "pgstore/pg_connection.h"
#include "pgstore/pg_schema.h"
#include "pgstore/store_copy.h"
#include "pgstore/store_location.h"
#include "store/local_db.h"

namespace qinghe {

namespace {

constexpr const char* kStoreUsage = "usage: qinghe-cli store copy --from FILE --to URL\n";

int Usage(std::FILE* err, const std::string& problem) {
  std::fprintf(err, "qinghe-cli: %s\n%s", problem.c_str(), kStoreUsage);
  return kExitUsage;
}

}  // namespace

bool IsStoreCommand(const std::vector<std::string>& args) {
  return !args.empty() && args[0] == "store";
}

int RunStoreCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  if (args.size() < 2 || args[1] != "copy") return Usage(err, "store needs copy");
  std::string from;
  std::string to;
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Without this check, "--from" or "--to" given as the last argument would read past the end;
    // instead it falls through to the unknown-argument branch.
    const bool has_value = i + 1 < args.size();
    if (a == "--from" && has_value) {
      from = args[++i];
    } else if (a == "--to" && has_value) {
      to = args[++i];
    } else {
      return Usage(err, "unknown argument " + a);
    }
  }
  // An empty --from, or a --to that IsServerStore refuses, is a usage error (status 2) rather than
  // a failure.
  if (from.empty() || !IsServerStore(to)) return Usage(err, "store copy needs --from and --to");
  std::error_code size_error;
  if (!std::filesystem::is_regular_file(from)) {
    std::fprintf(err, "qinghe-cli: 找不到 %s\n", from.c_str());
    return kExitFailure;
  }
  // The error_code overload keeps file_size from throwing; if it fails, this check is passed over
  // and Open decides.
  if (std::filesystem::file_size(from, size_error) == 0 && !size_error) {
    // SQLite would take an empty file for an empty database and copy nothing.
    std::fprintf(err, "qinghe-cli: %s is empty: not a store to copy\n", from.c_str());
    return kExitFailure;
  }

  LocalDb source;
  if (!source.Open(from, false)) {
    std::fprintf(err, "qinghe-cli: 本地数据库连接失败：%s\n", from.c_str());
    return kExitFailure;
  }
  // Checked before the server is touched.
  if (const auto problem = CopySourceProblem(source)) {
    std::fprintf(err, "qinghe-cli: %s: %s\n", from.c_str(), problem->c_str());
    return kExitFailure;
  }
  std::stop_source stop;
  // From here on, a signal only requests a stop; the watch thread is joined when this function
  // returns.
  const SignalWatch signals([&stop](int) { stop.request_stop(); });
  std::string error;
  auto target = PgConnection::Connect(to, &error, stop.get_token());
  if (!target || !MigratePgSchema(*target, &error)) {
    std::fprintf(err, "qinghe-cli: 数据库连接失败：%s\n", error.c_str());
    // A connect cut short by Ctrl-C reports 130 rather than 1.
    return stop.stop_requested() ? kExitInterrupted : kExitFailure;
  }

  const StoreCopyReport report =
      CopyStoreToServer(source, *target, stop.get_token(), [err](std::string_view line) {
        std::fprintf(err, "%.*s\n", static_cast<int>(line.size()), line.data());
      });
  if (!report.unknown_tables.empty()) {
    std::string names;
    for (const std::string& name : report.unknown_tables) {
      names += (names.empty() ? "" : ", ") + name;
    }
    std::fprintf(err, "qinghe-cli: not copied, tables this program does not know: %s\n",
                 names.c_str());
  }
  // The table is printed even for an incomplete or interrupted copy, so the progress made so far
  // is shown.
  std::fprintf(out,
               "table\tcopied\tsource_rows\ttarget_rows\tsource_checksum\ttarget_checksum"
               "\tskipped\n");
  for (const TableCopyReport& table : report.tables) {
    std::fprintf(out,
                 "%s\t%" PRId64 "\t%" PRId64 "\t%" PRId64 "\t%016" PRIx64 "\t%016" PRIx64
                 "\t%" PRId64 "\n",
                 table.table.c_str(), table.copied, table.source.rows, table.target.rows,
                 table.source.checksum, table.target.checksum, table.skipped);
  }
  std::fflush(out);
  // The stop is checked before `complete`, so a stopped copy exits 130 even though its report is
  // incomplete.
  if (stop.stop_requested()) return kExitInterrupted;
  if (!report.complete) {
    std::fprintf(err, "qinghe-cli: %s\n", report.error.c_str());
    return kExitFailure;
  }
  return kExitSuccess;
}

}  // namespace qinghe
