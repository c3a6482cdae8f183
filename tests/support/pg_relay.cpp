#include "pg_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string_view>

namespace qinghe::testing {
namespace {

// Loops because send may write only part of the buffer. MSG_NOSIGNAL turns a closed peer into an
// error return instead of SIGPIPE, and any error or zero return ends the copy with false.
bool SendAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

// Whether the server's bytes end with ReadyForQuery ('Z', length 5, a status byte): the answer
// to everything sent so far is complete.
bool EndsReady(const std::string& bytes) {
  // ReadyForQuery takes six bytes: 'Z', a four-byte big-endian length of 5, and a status byte.
  // Fewer bytes cannot hold it.
  if (bytes.size() < 6) return false;
  // Compares the first five of the last six bytes and ignores the status byte, so any transaction
  // state counts as ready.
  const std::string_view tail(bytes.data() + bytes.size() - 6, 5);
  return tail == std::string_view("Z\0\0\0\x05", 5);
}

int ConnectLoopback(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::unique_ptr<PgRelay> PgRelay::Start(int server_port) {
  std::unique_ptr<PgRelay> relay(new PgRelay());
  relay->server_port_ = server_port;
  relay->listener_ = socket(AF_INET, SOCK_STREAM, 0);
  if (relay->listener_ < 0) return nullptr;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The address is still zero, so port 0 lets the kernel pick a free port, and getsockname reads
  // back the one it chose.
  if (bind(relay->listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(relay->listener_, 16) != 0 ||
      getsockname(relay->listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return nullptr;
  }
  relay->port_ = ntohs(address.sin_port);
  // The relay lives on the heap, so the raw pointer stays valid after the unique_ptr moves to the
  // caller; the destructor joins this thread before any member goes away.
  relay->acceptor_ = std::thread([raw = relay.get()] { raw->Accept(); });
  return relay;
}

PgRelay::~PgRelay() {
  // Every poll below waits at most 50 ms, so each thread sees ending_ within about that time and
  // the joins return.
  ending_ = true;
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    threads.swap(threads_);
  }
  for (auto& thread : threads) thread.join();
  if (listener_ >= 0) close(listener_);
}

std::string PgRelay::Url(const std::string& database) const {
  return "postgresql://qinghe@127.0.0.1:" + std::to_string(port_) + "/" + database;
}

void PgRelay::CutAfterAnswerTo(const std::string& marker) {
  std::lock_guard lock(mutex_);
  cut_marker_ = marker;
}

bool PgRelay::TakeCutFor(const std::string& sent) {
  std::lock_guard lock(mutex_);
  // An empty marker means no cut is pending. Clearing it on a match makes the rule fire for one
  // connection only.
  if (cut_marker_.empty() || sent.find(cut_marker_) == std::string::npos) return false;
  cut_marker_.clear();
  return true;
}

void PgRelay::Accept() {
  while (!ending_) {
    pollfd watched{listener_, POLLIN, 0};
    if (poll(&watched, 1, 50) <= 0) continue;
    const int client = accept(listener_, nullptr, nullptr);
    if (client < 0) continue;
    const int server = ConnectLoopback(server_port_);
    if (server < 0) {
      close(client);
      continue;
    }
    // Taken because the destructor swaps threads_ out under the same mutex.
    std::lock_guard lock(mutex_);
    threads_.emplace_back([this, client, server] { Relay(client, server); });
  }
}

void PgRelay::Relay(int client, int server) {
  bool armed = false;     // the marked statement went through: its answer is being held
  std::string sent_tail;  // the client's latest bytes, where the marker is looked for
  std::string held;       // the answer held back
  char buffer[16384];
  while (!ending_) {
    // While frozen, neither socket is read, so bytes wait in kernel buffers and both connections
    // stay open.
    if (frozen_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    pollfd watched[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    if (poll(watched, 2, 50) <= 0) continue;
    if (watched[0].revents != 0) {
      const ssize_t got = recv(client, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      if (!armed) {
        sent_tail.append(buffer, static_cast<std::size_t>(got));
        // The check runs on the whole tail before it is trimmed, so a marker split across two
        // reads is still found. For example, 2000 kept bytes plus a 3000-byte read make 5000; the
        // check runs, then the first 904 are dropped to keep 4096.
        armed = TakeCutFor(sent_tail);
        if (sent_tail.size() > 4096) sent_tail.erase(0, sent_tail.size() - 4096);
      }
      // Client bytes are always forwarded, including the marked statement, so the server really
      // runs it.
      if (!SendAll(server, buffer, static_cast<std::size_t>(got))) break;
    }
    if (watched[1].revents != 0) {
      const ssize_t got = recv(server, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      if (armed) {
        // Once armed, the server's answer is held back and never reaches the client.
        held.append(buffer, static_cast<std::size_t>(got));
        // When the held bytes end in ReadyForQuery, the cut is counted and the loop ends, closing
        // both sockets after the statement has completed.
        if (EndsReady(held)) {
          ++cuts_;
          break;
        }
      } else if (!SendAll(client, buffer, static_cast<std::size_t>(got))) {
        break;
      }
    }
  }
  close(client);
  close(server);
}

}  // namespace qinghe::testing
