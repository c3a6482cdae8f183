#include "market_sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

extern char** environ;

namespace qinghe::testing {
namespace {

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

std::string MarketSimBinary() {
  return std::string(QINGHE_BIN_DIR) + "/qinghe-market-sim";
}

std::unique_ptr<MarketSimProcess> MarketSimProcess::Start(const std::vector<std::string>& args,
                                                          std::string* error,
                                                          std::chrono::milliseconds timeout) {
  auto fail = [&](std::string message) -> std::unique_ptr<MarketSimProcess> {
    if (error) *error = std::move(message);
    return nullptr;
  };
  int in_pipe[2];
  int out_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0) return fail("pipe failed");
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    close(in_pipe[0]);
    close(in_pipe[1]);
    return fail("pipe failed");
  }

  const std::string binary = MarketSimBinary();
  std::vector<std::string> argv_text = {binary, "--port", "0"};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in_pipe[0]);
  close(out_pipe[1]);
  if (rc != 0) {
    close(in_pipe[1]);
    close(out_pipe[0]);
    return fail("cannot start " + binary);
  }

  std::unique_ptr<MarketSimProcess> sim(new MarketSimProcess());
  sim->pid_ = pid;
  sim->stdin_fd_ = in_pipe[1];
  sim->stdout_fd_ = out_pipe[0];
  sim->tls_ = std::find(args.begin(), args.end(), "--tls") != args.end();

  // The first line of stdout is the port.
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (line.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return fail("no port line from the simulator in time");
    pollfd p{sim->stdout_fd_, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    char buffer[64];
    const ssize_t n = read(sim->stdout_fd_, buffer, sizeof buffer);
    if (n <= 0) return fail("the simulator exited before printing its port");
    line.append(buffer, static_cast<size_t>(n));
  }
  try {
    sim->port_ = std::stoi(line.substr(0, line.find('\n')));
  } catch (...) {
    return fail("bad port line: " + line);
  }
  if (sim->port_ <= 0) return fail("bad port line: " + line);
  return sim;
}

MarketSimProcess::~MarketSimProcess() {
  Stop();
}

std::string MarketSimProcess::BaseUrl() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

bool MarketSimProcess::Running() {
  if (reaped_ || pid_ <= 0) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    reaped_ = true;
    status_ = status;
    return false;
  }
  return true;
}

int MarketSimProcess::Stop() {
  CloseFd(stdin_fd_);
  if (pid_ > 0 && !reaped_) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (Running() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!reaped_) {
      kill(pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
      reaped_ = true;
      status_ = -1;
    }
  }
  CloseFd(stdout_fd_);
  return status_;
}

}  // namespace qinghe::testing
