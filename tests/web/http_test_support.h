#pragma once

// Local servers for the HTTP tests, all on 127.0.0.1 with a port chosen by
// the system:
//   - RawServer: a plain socket server that records the exact request bytes
//     (cpp-httplib sorts request headers by name, so the order a client sent
//     them in is only visible here) and answers with scripted raw bytes, or
//     never answers at all;
//   - MakeSelfSignedCert: a throw-away certificate for a cpp-httplib TLS
//     server.

#include <arpa/inet.h>
#include <httplib.h>
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#error "link PkgConfig::HTTPLIB: its flags must match the compiled cpp-httplib"
#endif
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/wait_until.h"

namespace qinghe::test {

// A raw HTTP response with Content-Length and "Connection: close".
inline std::string RawResponse(const std::string& status_line,
                               const std::vector<std::string>& header_lines,
                               const std::string& body) {
  std::string text = status_line + "\r\n";
  for (const auto& line : header_lines) text += line + "\r\n";
  text += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  return text + body;
}

// The lines of a raw request's head, request line first.
inline std::vector<std::string> RequestHeadLines(const std::string& raw) {
  std::vector<std::string> lines;
  const std::size_t head_end = raw.find("\r\n\r\n");
  const std::string head = raw.substr(0, head_end);
  std::size_t from = 0;
  while (from <= head.size()) {
    const std::size_t at = head.find("\r\n", from);
    lines.push_back(head.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) break;
    from = at + 2;
  }
  return lines;
}

inline std::string RequestBody(const std::string& raw) {
  const std::size_t head_end = raw.find("\r\n\r\n");
  return head_end == std::string::npos ? std::string() : raw.substr(head_end + 4);
}

class RawServer {
 public:
  // Gets the raw request, returns the raw bytes to send back before the
  // connection is closed; an empty answer keeps the connection open and
  // silent until the server ends.
  using Responder = std::function<std::string(const std::string& request)>;

  explicit RawServer(Responder responder) : responder_(std::move(responder)) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listen_fd_ < 0) throw std::runtime_error("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listen_fd_, 64) != 0) {
      ::close(listen_fd_);
      throw std::runtime_error("bind/listen");
    }
    socklen_t length = sizeof address;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Run(); });
  }

  ~RawServer() {
    stop_ = true;
    thread_.join();
    for (int fd : held_) ::close(fd);
    ::close(listen_fd_);
  }

  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  int port() const { return port_; }
  std::string Url(const std::string& path = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::vector<std::string> Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::string LastRequest() const {
    std::lock_guard lock(mutex_);
    return requests_.empty() ? std::string() : requests_.back();
  }

 private:
  void Run() {
    while (!stop_) {
      pollfd p{listen_fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int fd = ::accept(listen_fd_, nullptr, nullptr);
      if (fd < 0) continue;
      timeval limit{5, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      const std::string request = ReadRequest(fd);
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
      }
      const std::string answer = responder_(request);
      if (answer.empty()) {
        held_.push_back(fd);
        continue;
      }
      std::size_t sent = 0;
      while (sent < answer.size()) {
        const ssize_t n = ::send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      ::shutdown(fd, SHUT_WR);
      ::close(fd);
    }
  }

  static std::string ReadRequest(int fd) {
    std::string data;
    char buffer[4096];
    std::size_t need = std::string::npos;
    while (need == std::string::npos || data.size() < need) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      data.append(buffer, static_cast<std::size_t>(n));
      const std::size_t head_end = data.find("\r\n\r\n");
      if (need == std::string::npos && head_end != std::string::npos) {
        std::size_t body = 0;
        std::string head = data.substr(0, head_end);
        for (auto& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::size_t at = head.find("\r\ncontent-length:");
        if (at != std::string::npos) body = std::stoul(head.substr(at + 17));
        need = head_end + 4 + body;
      }
    }
    return data;
  }

  Responder responder_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<int> held_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
};

// A fresh temporary folder, removed with the object.
class TempDir {
 public:
  TempDir() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            ("qinghe-http-" + std::to_string(random()) + std::to_string(::getpid()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct CertFiles {
  std::string cert;
  std::string key;
};

// A self-signed certificate for 127.0.0.1 and localhost, made with the
// openssl command in `dir`.
inline CertFiles MakeSelfSignedCert(const std::filesystem::path& dir) {
  CertFiles files{(dir / "cert.pem").string(), (dir / "key.pem").string()};
  const std::string command =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1"
      " -addext subjectAltName=IP:127.0.0.1,DNS:localhost -keyout '" +
      files.key + "' -out '" + files.cert + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl req failed");
  return files;
}

// Runs a cpp-httplib server on a free loopback port for the object's life.
template <typename Server>
class ServerRunner {
 public:
  explicit ServerRunner(Server& server) : server_(server) {
    // Enough workers for every kept-alive client connection of a test.
    server_.new_task_queue = [] { return new httplib::ThreadPool(32); };
    // Without it the server's header and body writes meet the client's
    // delayed acknowledgement and every answer waits tens of milliseconds.
    server_.set_tcp_nodelay(true);
    // An idle kept-alive connection holds a worker, and the server's stop
    // waits for it: keep the idle time short.
    server_.set_keep_alive_timeout(1);
    // The library listens with a backlog of 5; a burst of parallel connects
    // would then wait a second for SYN retries. Listening again widens it.
    int listen_fd = -1;
    server_.set_socket_options([&listen_fd](int fd) {
      int yes = 1;
      ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
      listen_fd = fd;
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (listen_fd >= 0) ::listen(listen_fd, 256);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    testing::WaitUntil([this] { return server_.is_running(); }, std::chrono::seconds(5),
                       std::chrono::milliseconds(1));
  }
  ~ServerRunner() {
    server_.stop();
    thread_.join();
  }
  ServerRunner(const ServerRunner&) = delete;
  ServerRunner& operator=(const ServerRunner&) = delete;
  int port() const { return port_; }

 private:
  Server& server_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace qinghe::test
