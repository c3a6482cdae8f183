#include "store/store_open_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

namespace qinghe {

namespace {

// How long opening the store waits for a restore to finish.
constexpr auto kSharedWait = std::chrono::seconds(5);
constexpr auto kRetryStep = std::chrono::milliseconds(50);

}  // namespace

StoreOpenLock::~StoreOpenLock() {
  Release();
}

StoreOpenLock::StoreOpenLock(StoreOpenLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

StoreOpenLock& StoreOpenLock::operator=(StoreOpenLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

std::filesystem::path StoreOpenLock::LockPathOf(const std::filesystem::path& store_path) {
  std::filesystem::path lock = store_path;
  lock += ".lock";
  return lock;
}

void StoreOpenLock::Release() {
  if (fd_ >= 0) {
    ::close(fd_);  // closing the descriptor drops its flock
    fd_ = -1;
  }
}

StoreOpenLock::Result StoreOpenLock::TakeShared(const std::filesystem::path& store_path) {
  return Take(store_path, false);
}

StoreOpenLock::Result StoreOpenLock::TakeExclusive(const std::filesystem::path& store_path) {
  return Take(store_path, true);
}

StoreOpenLock::Result StoreOpenLock::Take(const std::filesystem::path& store_path, bool exclusive) {
  Release();
  const std::string path = LockPathOf(store_path).string();
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): open(2) takes the mode as a vararg
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return Result::kUnavailable;
  const int operation = (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  const auto deadline = std::chrono::steady_clock::now() + kSharedWait;
  for (;;) {
    if (::flock(fd, operation) == 0) {
      fd_ = fd;
      return Result::kTaken;
    }
    const bool busy = errno == EWOULDBLOCK || errno == EINTR;
    if (!busy) {
      // A file system without flock: behave as if there were no lock file.
      ::close(fd);
      return Result::kUnavailable;
    }
    if (exclusive || std::chrono::steady_clock::now() >= deadline) {
      ::close(fd);
      return Result::kHeldElsewhere;
    }
    std::this_thread::sleep_for(kRetryStep);
  }
}

}  // namespace qinghe
