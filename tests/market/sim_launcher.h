/*
 * Runs the market simulator as a child process for tests, with one pipe feeding its stdin and
 * another carrying its stdout. The constructor spawns it with port 0 and the chosen seed, then
 * blocks until it reads one integer from the child's stdout and keeps it as the port. The
 * destructor closes the stdin pipe and then waits for the child to exit. Running is true only when
 * spawning worked and a positive port was read.
 */
#pragma once

// Starts qinghe-market-sim as a child on a free loopback port and stops it by closing its stdin.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace qinghe::testing {

class MarketSimProcess {
 public:
  struct Options {
    std::uint64_t seed = 1;
  };
  explicit MarketSimProcess(const Options& options) {
    int in[2], out[2];
    // If a pipe cannot be made, pid_ stays -1 and port_ stays 0, so Running is false and the
    // destructor neither closes nor waits.
    if (pipe(in) != 0 || pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, the read end of `in` becomes stdin and the write end of `out` becomes stdout,
    // and the parent's ends are closed there.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string exe = std::string(QINGHE_BIN_DIR) + "/qinghe-market-sim";
    const std::string seed = std::to_string(options.seed);
    std::vector<char*> argv = {const_cast<char*>(exe.c_str()),  const_cast<char*>("--port"),
                               const_cast<char*>("0"),          const_cast<char*>("--seed"),
                               const_cast<char*>(seed.c_str()), nullptr};
    const int rc = posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Closing the parent's copy of out[1] lets fscanf see end of file if the child exits without
    // printing a port.
    close(in[0]);
    close(out[1]);
    // stdin_ is kept even when spawning fails, so the destructor still closes it.
    stdin_ = in[1];
    if (rc != 0) {
      pid_ = -1;
      close(out[0]);
      return;
    }
    FILE* f = fdopen(out[0], "r");
    // A reply that is not a number leaves port_ at 0, which makes Running false.
    if (f != nullptr && std::fscanf(f, "%d", &port_) != 1) port_ = 0;
    if (f != nullptr) std::fclose(f);
  }
  ~MarketSimProcess() {
    if (stdin_ >= 0) close(stdin_);
    if (pid_ > 0) {
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }
  MarketSimProcess(const MarketSimProcess&) = delete;
  MarketSimProcess& operator=(const MarketSimProcess&) = delete;

  bool Running() const { return pid_ > 0 && port_ > 0; }
  int Port() const { return port_; }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int port_ = 0;
};

}  // namespace qinghe::testing
