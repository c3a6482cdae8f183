#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace qinghe::testing {

// qinghe-market-sim as a child process for tests and benchmarks: started on a free loopback
// port, stopped (stdin closed, then killed if it lingers) when the object goes away.
class MarketSimProcess {
 public:
  // Starts the simulator with `args` (for example {"--seed", "7"}; "--port 0" is added) and
  // waits up to `timeout` for the port line. Returns nullptr and an error text on failure.
  static std::unique_ptr<MarketSimProcess> Start(
      const std::vector<std::string>& args, std::string* error = nullptr,
      std::chrono::milliseconds timeout = std::chrono::seconds(20));

  ~MarketSimProcess();
  MarketSimProcess(const MarketSimProcess&) = delete;
  MarketSimProcess& operator=(const MarketSimProcess&) = delete;

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  // "http://127.0.0.1:PORT" ("https://..." when started with --tls).
  std::string BaseUrl() const;
  // Closes the simulator's stdin, waits up to two seconds for it to exit, then kills it.
  // Returns the exit status as waitpid reports it (or -1 when it had to be killed).
  int Stop();
  bool Running();

 private:
  MarketSimProcess() = default;

  pid_t pid_ = -1;
  int port_ = -1;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  bool tls_ = false;
  bool reaped_ = false;
  int status_ = -1;
};

// Where the simulator binary lives in this build (build/bin/qinghe-market-sim).
std::string MarketSimBinary();

}  // namespace qinghe::testing
