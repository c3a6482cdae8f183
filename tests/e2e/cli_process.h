#pragma once

// qinghe-cli as a child process: arguments in, exit status, stdout and stderr out.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace qinghe::testing {

struct CliResult {
  int status = -1;  // exit status; 128 + n when killed by signal n; -1 when it did not end
  std::string out;
  std::string err;
};

class CliProcess {
 public:
  // Starts build/bin/qinghe-cli with `args`.
  explicit CliProcess(const std::vector<std::string>& args);
  ~CliProcess();
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  // Reads output until `ready(stderr so far)` holds or the time is up; true when it held.
  bool WaitForErr(const std::function<bool(const std::string&)>& ready,
                  std::chrono::milliseconds timeout);
  void Signal(int signal_number);
  // Reads everything until the process ends (killing it after `timeout`).
  CliResult Finish(std::chrono::milliseconds timeout = std::chrono::seconds(180));

 private:
  // Reads what is available within `wait`; false once both pipes are closed.
  bool Pump(std::chrono::milliseconds wait);

  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  CliResult result_;
};

// Runs qinghe-cli to its end.
CliResult RunCli(const std::vector<std::string>& args);

}  // namespace qinghe::testing
