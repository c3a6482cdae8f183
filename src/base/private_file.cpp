/*
 * Writes a text to a file that only its owner may read or write. The text goes first to a
 * temporary file beside the target, named from the process id and a per-process counter. It is
 * synced and then renamed over the target. On any failure the temporary file is removed and false
 * is returned.
 */
#include "base/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>

namespace qinghe {
namespace {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    // A failed write or one that writes zero bytes ends the loop with false instead of spinning.
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

bool WritePrivateFile(const std::filesystem::path& path, std::string_view text) {
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path temporary = path.string() + ".tmp" + std::to_string(::getpid()) +
                                          "-" + std::to_string(counter.fetch_add(1));
  // O_EXCL makes the open fail if the temporary name already exists, rather than writing into an
  // existing file or link.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // The mode of open() is narrowed by the umask only; fchmod makes it exactly 0600.
  const bool written = ::fchmod(fd, 0600) == 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  // The result of close is checked too, since a write error can first show up there.
  if (!written || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace qinghe
