/*
 * Finds the process's own socket for a local and remote port pair by walking /proc/self/fd and
 * asking each descriptor for its addresses. It then aborts that socket with SO_LINGER 0, and a
 * fresh unconnected socket takes over the descriptor number through dup2.
 */
#include "connection_reset.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace qinghe::sim {
namespace {

// -1 for families other than IPv4 and IPv6, which no port equals, so such descriptors never match.
int PortOf(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) {
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  }
  if (address.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  }
  return -1;
}

}  // namespace

bool ResetConnection(int local_port, int remote_port) {
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return false;
  int found = -1;
  while (const dirent* entry = readdir(dir)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    // Skips "." and ".." and the directory's own descriptor; non-socket descriptors fail
    // getpeername below.
    if (end == entry->d_name || *end != '\0' || fd == dirfd(dir)) continue;
    sockaddr_storage peer{};
    sockaddr_storage local{};
    socklen_t peer_len = sizeof peer;
    socklen_t local_len = sizeof local;
    if (getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &peer_len) != 0)
      continue;
    if (getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &local_len) != 0)
      continue;
    // Only ports are compared, not addresses; the first match wins.
    if (PortOf(peer) == remote_port && PortOf(local) == local_port) {
      found = static_cast<int>(fd);
      break;
    }
  }
  closedir(dir);
  if (found < 0) return false;

  // Linger 0: closing the last descriptor of the socket sends RST instead of FIN.
  const linger hard{1, 0};
  setsockopt(found, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  const int spare = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (spare < 0) {
    // With no spare socket, shutdown still ends the connection, but the descriptor stays the
    // connected socket.
    shutdown(found, SHUT_RDWR);
    return true;
  }
  dup2(spare, found);  // closes the connected socket atomically, keeping the number taken
  close(spare);
  return true;
}

}  // namespace qinghe::sim
