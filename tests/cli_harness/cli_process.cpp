#include "cli_harness/cli_process.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>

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
  const std::string stem = "cli-" + std::to_string(getpid()) + "-" + std::to_string(n);
  p->out_path_ = output_dir / (stem + ".out");
  p->err_path_ = output_dir / (stem + ".err");
  std::vector<std::string> argv = {CliBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  p->child_ = ChildProcess::Start(
      std::move(argv),
      {ChildStream::Null(), ChildStream::File(p->out_path_), ChildStream::File(p->err_path_)});
  if (!p->child_) return nullptr;
  return p;
}

pid_t CliProcess::pid() const {
  return child_->pid();
}

void CliProcess::Signal(int sig) const {
  child_->Signal(sig);
}

std::string CliProcess::ErrSoFar() const {
  return ReadFileText(err_path_);
}

CliResult CliProcess::Wait(std::chrono::milliseconds timeout) {
  CliResult result;
  std::optional<ChildEnd> end = child_->WaitFor(timeout);
  if (!end) {
    result.timed_out = true;
    end = child_->Kill();
  }
  result.exit_code = end->exit_code;
  result.signal = end->signal;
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
