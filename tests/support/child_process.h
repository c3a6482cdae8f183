#pragma once

// The one way tests start another program (qinghe-cli, qinghe-market-sim, PostgreSQL's tools,
// unzip): spawned without a shell, each standard stream sent where the caller says, waited for
// with a time limit, and killed when the object goes away while it still runs.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qinghe::testing {

// Where one standard stream of the child goes.
struct ChildStream {
  enum class Kind {
    kInherit,   // this process's own stream
    kNull,      // /dev/null
    kPipe,      // a pipe this object reads (stdout) or writes (stdin)
    kFile,      // a file, truncated
    kAppend,    // a file, appended to
    kToStdout,  // stderr only: wherever stdout goes
  };
  Kind kind = Kind::kInherit;
  std::filesystem::path file;

  static ChildStream Inherit() { return {}; }
  static ChildStream Null() { return {Kind::kNull, {}}; }
  static ChildStream Pipe() { return {Kind::kPipe, {}}; }
  static ChildStream File(std::filesystem::path path) { return {Kind::kFile, std::move(path)}; }
  static ChildStream Append(std::filesystem::path path) { return {Kind::kAppend, std::move(path)}; }
  static ChildStream ToStdout() { return {Kind::kToStdout, {}}; }
};

struct ChildStreams {
  ChildStream in = ChildStream::Null();
  ChildStream out = ChildStream::Inherit();
  ChildStream err = ChildStream::Inherit();  // kPipe is not offered for stderr
};

// How a child ended.
struct ChildEnd {
  int exit_code = -1;  // its exit status, or -1 when a signal ended it
  int signal = 0;      // the signal that ended it, or 0

  bool Succeeded() const { return exit_code == 0; }
};

class ChildProcess {
 public:
  // Starts argv[0] (a path; no search of PATH) with the arguments that follow. Returns nullptr
  // and an error text when it cannot be started.
  static std::unique_ptr<ChildProcess> Start(std::vector<std::string> argv,
                                             const ChildStreams& streams,
                                             std::string* error = nullptr);
  // Kills (SIGKILL) and reaps a child that still runs.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  void Signal(int signal_number) const;
  // False once it has ended (and it is then reaped).
  bool Running();
  // Waits at most `limit` for it to end; nothing when it still runs.
  std::optional<ChildEnd> WaitFor(std::chrono::milliseconds limit);
  // Waits for it to end, however long that takes.
  ChildEnd Wait();
  // Kills it (SIGKILL) unless it has ended already, and returns how it ended.
  ChildEnd Kill();

  // Closes the write end of a piped stdin: the child reads end of input.
  void CloseStdin();
  // The next line of a piped stdout, newline included, read within `limit`; nothing when no
  // whole line came in time or stdout ended first (what came stays for the next read).
  std::optional<std::string> ReadLine(std::chrono::milliseconds limit);
  // Everything left on a piped stdout, up to its end.
  std::string ReadAll();

 private:
  ChildProcess() = default;
  // Reads what is available within `limit` into `pending_`; false once stdout has ended.
  bool ReadSome(std::chrono::milliseconds limit);
  void Reap(int status);

  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  std::string pending_;
  std::optional<ChildEnd> end_;
};

// A short helper program run to its end: what it wrote on stdout and how it ended.
struct ProgramRun {
  bool started = false;
  ChildEnd end;
  std::string out;
};
// Runs argv with stdin and stderr on /dev/null and stdout captured.
ProgramRun RunProgram(std::vector<std::string> argv);

}  // namespace qinghe::testing
