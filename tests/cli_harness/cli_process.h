#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/child_process.h"

namespace qinghe::testing {

// How a qinghe-cli run ended and what it printed.
struct CliResult {
  int exit_code = -1;      // the exit status, or -1 when it ended by a signal
  int signal = 0;          // the signal that ended it, or 0
  bool timed_out = false;  // killed because it outlived the time it was given
  std::string out;         // stdout
  std::string err;         // stderr: the log lines and message lines
};

// qinghe-cli as a child process (support/child_process.h). Its stdout and stderr go to files in
// `output_dir`, so a run that prints a lot never blocks on a full pipe and a killed run leaves what
// it printed.
class CliProcess {
 public:
  static std::unique_ptr<CliProcess> Start(const std::vector<std::string>& args,
                                           const std::filesystem::path& output_dir);
  ~CliProcess() = default;
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  pid_t pid() const;
  void Signal(int sig) const;
  // Waits until it exits, at most `timeout`; past that it is killed (SIGKILL) and the result
  // says timed_out.
  CliResult Wait(std::chrono::milliseconds timeout);
  // What it has written to stderr so far.
  std::string ErrSoFar() const;

 private:
  CliProcess() = default;
  std::unique_ptr<ChildProcess> child_;
  std::filesystem::path out_path_;
  std::filesystem::path err_path_;
};

// Runs qinghe-cli to its end (at most `timeout`).
CliResult RunCli(const std::vector<std::string>& args, const std::filesystem::path& output_dir,
                 std::chrono::milliseconds timeout = std::chrono::seconds(90));

std::string CliBinary();

// The messages of the log lines on stderr, without their time stamps, in order; other lines
// (message boxes "信息：...", the program's own complaints) are kept whole.
std::vector<std::string> LogMessages(std::string_view err);
// Whether one of the messages is exactly `message`.
bool HasMessage(std::string_view err, std::string_view message);
// How many messages end with `suffix`.
int CountMessagesEndingWith(std::string_view err, std::string_view suffix);

std::string ReadFileText(const std::filesystem::path& path);

}  // namespace qinghe::testing
