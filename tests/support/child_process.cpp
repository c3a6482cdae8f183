/*
 * Starts a program with posix_spawn and sends each standard stream where the caller says. The
 * parent keeps only the pid and its own ends of any pipes. The exit status is stored in end_ the
 * first time Running, Wait or Kill sees it, and later queries answer from end_. Piped stdout is
 * read into pending_, which ReadLine and ReadAll share, so bytes after a newline stay for the next
 * call.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "support/wait_until.h"

extern char** environ;

namespace qinghe::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Setting fd to -1 makes a second call do nothing, as when close_pipes runs after some ends were
// already closed.
void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// The spawn actions that send `stream` to the child's descriptor `target`; for a pipe, the end
// the child uses is `child_end`.
void AddStream(posix_spawn_file_actions_t& actions, const ChildStream& stream, int target,
               int child_end) {
  const int write_flags = O_WRONLY | O_CREAT;
  switch (stream.kind) {
    case ChildStream::Kind::kInherit:
      break;
    case ChildStream::Kind::kNull:
      posix_spawn_file_actions_addopen(&actions, target, "/dev/null",
                                       target == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
      break;
    case ChildStream::Kind::kPipe:
      // dup2 copies the pipe end onto target without close-on-exec, while the original O_CLOEXEC
      // pipe descriptors close at exec.
      posix_spawn_file_actions_adddup2(&actions, child_end, target);
      break;
    case ChildStream::Kind::kFile:
      posix_spawn_file_actions_addopen(&actions, target, stream.file.c_str(), write_flags | O_TRUNC,
                                       0600);
      break;
    case ChildStream::Kind::kAppend:
      posix_spawn_file_actions_addopen(&actions, target, stream.file.c_str(),
                                       write_flags | O_APPEND, 0644);
      break;
    case ChildStream::Kind::kToStdout:
      // Spawn actions apply in order and Start adds stderr's action after stdout's, so stderr
      // follows wherever stdout was just sent.
      posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, target);
      break;
  }
}

// A normal exit sets exit_code and a signal sets signal, leaving exit_code at -1: exit(3) gives
// {3, 0} and SIGKILL gives {-1, 9}.
ChildEnd EndOf(int status) {
  ChildEnd end;
  if (WIFEXITED(status)) end.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  return end;
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::Start(std::vector<std::string> argv,
                                                  const ChildStreams& streams, std::string* error) {
  auto fail = [&](const std::string& message) -> std::unique_ptr<ChildProcess> {
    if (error != nullptr) *error = message;
    return nullptr;
  };
  if (argv.empty()) return fail("no program to start");
  int in_pipe[2] = {-1, -1};
  int out_pipe[2] = {-1, -1};
  auto close_pipes = [&] {
    for (int* fd : {&in_pipe[0], &in_pipe[1], &out_pipe[0], &out_pipe[1]}) CloseFd(*fd);
  };
  if ((streams.in.kind == ChildStream::Kind::kPipe && pipe2(in_pipe, O_CLOEXEC) != 0) ||
      (streams.out.kind == ChildStream::Kind::kPipe && pipe2(out_pipe, O_CLOEXEC) != 0)) {
    close_pipes();
    return fail("pipe failed");
  }

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  AddStream(actions, streams.in, STDIN_FILENO, in_pipe[0]);
  AddStream(actions, streams.out, STDOUT_FILENO, out_pipe[1]);
  AddStream(actions, streams.err, STDERR_FILENO, -1);
  pid_t pid = -1;
  // posix_spawn returns an errno value rather than -1, which the message below turns into text.
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Once the parent closes the child's ends, a child that exits makes stdout reach end of file,
  // and CloseStdin gives the child end of input.
  CloseFd(in_pipe[0]);
  CloseFd(out_pipe[1]);
  if (rc != 0) {
    close_pipes();
    return fail("cannot start " + argv[0] + ": " +
                std::error_code(rc, std::generic_category()).message());
  }
  std::unique_ptr<ChildProcess> child(new ChildProcess());
  child->pid_ = pid;
  child->stdin_fd_ = in_pipe[1];
  child->stdout_fd_ = out_pipe[0];
  return child;
}

ChildProcess::~ChildProcess() {
  Kill();
  CloseFd(stdin_fd_);
  CloseFd(stdout_fd_);
}

void ChildProcess::Signal(int signal_number) const {
  if (pid_ > 0 && !end_) kill(pid_, signal_number);
}

void ChildProcess::Reap(int status) {
  end_ = EndOf(status);
}

bool ChildProcess::Running() {
  if (end_ || pid_ <= 0) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) Reap(status);
  return !end_;
}

std::optional<ChildEnd> ChildProcess::WaitFor(std::chrono::milliseconds limit) {
  WaitUntil([&] { return !Running(); }, limit);
  return end_;
}

ChildEnd ChildProcess::Wait() {
  if (!end_ && pid_ > 0) {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    Reap(status);
  }
  return end_.value_or(ChildEnd{});
}

ChildEnd ChildProcess::Kill() {
  // Running reaps a child that has already ended, so only a live one gets SIGKILL; Wait then
  // blocks until it is gone.
  if (pid_ > 0 && Running()) kill(pid_, SIGKILL);
  return Wait();
}

void ChildProcess::CloseStdin() {
  CloseFd(stdin_fd_);
}

bool ChildProcess::ReadSome(std::chrono::milliseconds limit) {
  if (stdout_fd_ < 0) return false;
  pollfd p{stdout_fd_, POLLIN, 0};
  const int ready = poll(&p, 1, static_cast<int>(limit.count()));
  if (ready <= 0) return true;  // nothing yet (or interrupted): try again
  char buffer[65536];
  const ssize_t n = read(stdout_fd_, buffer, sizeof buffer);
  if (n > 0) {
    pending_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  if (n < 0 && errno == EINTR) return true;
  // A read of 0 means the child closed stdout; after this, every later call returns false at once.
  CloseFd(stdout_fd_);
  return false;
}

// With pending_ "a\nb", it returns "a\n" and keeps "b" until a newline follows.
std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    const std::size_t newline = pending_.find('\n');
    if (newline != std::string::npos) {
      std::string line = pending_.substr(0, newline + 1);
      pending_.erase(0, newline + 1);
      return line;
    }
    // The time left is recomputed on each pass, so several partial reads together stay within
    // limit.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || !ReadSome(left)) return std::nullopt;
  }
}

std::string ChildProcess::ReadAll() {
  while (ReadSome(std::chrono::milliseconds(1000))) {
  }
  return std::exchange(pending_, {});
}

// All of stdout is read before waiting, so a child that writes more than a pipe holds is not left
// blocked while the parent waits.
ProgramRun RunProgram(std::vector<std::string> argv) {
  ProgramRun run;
  auto child = ChildProcess::Start(std::move(argv),
                                   {ChildStream::Null(), ChildStream::Pipe(), ChildStream::Null()});
  if (!child) return run;
  run.started = true;
  run.out = child->ReadAll();
  run.end = child->Wait();
  return run;
}

}  // namespace qinghe::testing
