#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.h"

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
  pid_t pid() const { return child_->pid(); }
  // "http://127.0.0.1:PORT" ("https://..." when started with --tls).
  std::string BaseUrl() const;
  // Closes the simulator's stdin and waits up to two seconds for it to exit; kills it when it
  // does not. Returns how it ended, or nothing when it had to be killed.
  std::optional<ChildEnd> Stop();
  bool Running() { return child_->Running(); }

 private:
  MarketSimProcess() = default;

  std::unique_ptr<ChildProcess> child_;
  int port_ = -1;
  bool tls_ = false;
  std::optional<std::optional<ChildEnd>> stopped_;
};

// Where the simulator binary lives in this build (build/bin/qinghe-market-sim).
std::string MarketSimBinary();

}  // namespace qinghe::testing
