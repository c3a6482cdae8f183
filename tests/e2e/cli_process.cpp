/*
 * Runs qinghe-cli as a child process with stdout and stderr on two pipes that the parent drains
 * into a CliResult. Pump does each read, WaitForErr pumps until a stderr predicate holds, and
 * Finish pumps until both pipes close or the deadline passes, then reaps the child and records its
 * status. Finish clears pid_, so the destructor kills and reaps only a child that was never
 * finished.
 */
#include "cli_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace qinghe::testing {
namespace {

using Clock = std::chrono::steady_clock;

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

CliProcess::CliProcess(const std::vector<std::string>& args) {
  const std::string binary = std::string(QINGHE_BIN_DIR) + "/qinghe-cli";
  int out_pipe[2];
  int err_pipe[2];
  // On a pipe failure pid_ stays -1, and Finish then returns an empty result with status -1.
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) return;
  // argv is built before fork so the child only has to call dup2, open and execv.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(binary.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    // The pipe ends were made O_CLOEXEC, but the dup2 copies on fds 1 and 2 are not, so they
    // survive execv.
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    const int null_fd = open("/dev/null", O_RDONLY);
    // Stdin from /dev/null makes any read by the CLI see end of file instead of blocking on the
    // test.
    if (null_fd >= 0) dup2(null_fd, STDIN_FILENO);
    execv(binary.c_str(), argv.data());
    // 127 marks an execv failure in the parent's status.
    _exit(127);
  }
  // The parent closes its write ends so a read sees end of file once the child exits.
  close(out_pipe[1]);
  close(err_pipe[1]);
  out_fd_ = out_pipe[0];
  err_fd_ = err_pipe[0];
}

CliProcess::~CliProcess() {
  if (pid_ > 0 && result_.status == -1) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  CloseFd(out_fd_);
  CloseFd(err_fd_);
}

bool CliProcess::Pump(std::chrono::milliseconds wait) {
  pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
  if (out_fd_ < 0 && err_fd_ < 0) return false;
  // A timeout or poll error counts as still open; the caller checks its own deadline.
  if (poll(fds, 2, static_cast<int>(wait.count())) <= 0) return true;
  char buffer[65536];
  for (int i = 0; i < 2; ++i) {
    int& fd = i == 0 ? out_fd_ : err_fd_;
    if (fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      (i == 0 ? result_.out : result_.err).append(buffer, static_cast<std::size_t>(n));
    } else {
      // End of file or a read error closes that pipe; poll ignores a negative fd on later rounds.
      CloseFd(fd);
    }
  }
  return out_fd_ >= 0 || err_fd_ >= 0;
}

bool CliProcess::WaitForErr(const std::function<bool(const std::string&)>& ready,
                            std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!ready(result_.err)) {
    // One last check so a predicate that became true on the final read still counts.
    if (Clock::now() >= deadline || !Pump(std::chrono::milliseconds(50))) return ready(result_.err);
  }
  return true;
}

void CliProcess::Signal(int signal_number) {
  if (pid_ > 0) kill(pid_, signal_number);
}

CliResult CliProcess::Finish(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return result_;
  const auto deadline = Clock::now() + timeout;
  // Stops pumping once both pipes are closed; on the deadline it kills the child and reaps it
  // below.
  while (Pump(std::chrono::milliseconds(50))) {
    if (Clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      break;
    }
  }
  int status = 0;
  waitpid(pid_, &status, 0);
  if (WIFEXITED(status)) {
    result_.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result_.status = 128 + WTERMSIG(status);
  }
  // A run that reaches the deadline reports -1 whatever status waitpid gave.
  if (Clock::now() >= deadline) result_.status = -1;
  pid_ = -1;
  return result_;
}

CliResult RunCli(const std::vector<std::string>& args) {
  return CliProcess(args).Finish();
}

}  // namespace qinghe::testing
