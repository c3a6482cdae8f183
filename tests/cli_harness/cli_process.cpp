#include "cli_harness/cli_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace qinghe::testing {
namespace {

std::atomic<int> run_counter{0};

bool IsTimeStampPrefix(std::string_view line) {
  // "yyyy-MM-dd HH:mm:ss "
  if (line.size() < 20) return false;
  for (std::size_t i = 0; i < 20; ++i) {
    const char c = line[i];
    const bool ok = (i == 4 || i == 7)     ? c == '-'
                    : (i == 10 || i == 19) ? c == ' '
                    : (i == 13 || i == 16) ? c == ':'
                                           : (c >= '0' && c <= '9');
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::string CliBinary() {
  return std::string(QINGHE_BIN_DIR) + "/qinghe-cli";
}

std::string ReadFileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::unique_ptr<CliProcess> CliProcess::Start(const std::vector<std::string>& args,
                                              const std::filesystem::path& output_dir) {
  std::unique_ptr<CliProcess> p(new CliProcess());
  const int n = ++run_counter;
  p->out_path_ =
      output_dir / ("cli-" + std::to_string(getpid()) + "-" + std::to_string(n) + ".out");
  p->err_path_ =
      output_dir / ("cli-" + std::to_string(getpid()) + "-" + std::to_string(n) + ".err");

  const std::string binary = CliBinary();
  std::vector<std::string> argv_text = {binary};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, p->out_path_.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, p->err_path_.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int rc = posix_spawn(&p->pid_, binary.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return nullptr;
  return p;
}

CliProcess::~CliProcess() {
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
}

void CliProcess::Signal(int sig) const {
  if (pid_ > 0 && !reaped_) kill(pid_, sig);
}

std::string CliProcess::ErrSoFar() const {
  return ReadFileText(err_path_);
}

CliResult CliProcess::Wait(std::chrono::milliseconds timeout) {
  CliResult result;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!reaped_) {
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      reaped_ = true;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      result.timed_out = true;
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      reaped_ = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.out = ReadFileText(out_path_);
  result.err = ReadFileText(err_path_);
  // In a sanitizer build the child reports its own faults on stderr; its exit status alone
  // could be mistaken for an expected failure.
  for (const char* report : {"Sanitizer", "runtime error:"}) {
    EXPECT_EQ(result.err.find(report), std::string::npos) << "qinghe-cli:\n" << result.err;
  }
  return result;
}

CliResult RunCli(const std::vector<std::string>& args, const std::filesystem::path& output_dir,
                 std::chrono::milliseconds timeout) {
  auto process = CliProcess::Start(args, output_dir);
  if (!process) {
    CliResult failed;
    failed.err = "cannot start " + CliBinary();
    return failed;
  }
  return process->Wait(timeout);
}

std::vector<std::string> LogMessages(std::string_view err) {
  std::vector<std::string> messages;
  while (!err.empty()) {
    const std::size_t end = err.find('\n');
    std::string_view line = err.substr(0, end);
    if (IsTimeStampPrefix(line)) line.remove_prefix(20);
    messages.emplace_back(line);
    if (end == std::string_view::npos) break;
    err.remove_prefix(end + 1);
  }
  return messages;
}

bool HasMessage(std::string_view err, std::string_view message) {
  for (const std::string& m : LogMessages(err)) {
    if (m == message) return true;
  }
  return false;
}

int CountMessagesEndingWith(std::string_view err, std::string_view suffix) {
  int n = 0;
  for (const std::string& m : LogMessages(err)) n += std::string_view(m).ends_with(suffix);
  return n;
}

}  // namespace qinghe::testing
