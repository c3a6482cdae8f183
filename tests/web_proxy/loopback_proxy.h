#pragma once

// A small forward proxy on 127.0.0.1 for the tests of --proxy, and a port nothing listens on.

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace qinghe::testing {

// A plain-HTTP forward proxy: takes absolute-form requests, passes each to its host with a
// client of its own and answers with what came back, counting the requests it carried. With
// credentials set, a request without the matching Proxy-Authorization gets 407.
class LoopbackProxy {
 public:
  LoopbackProxy() {
    server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      Handle(req, res);
      return httplib::Server::HandlerResponse::Handled;
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // Bound already, so connections queue meanwhile; the wait only keeps stop() after listen().
    for (int i = 0; i < 500 && !server_.is_running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~LoopbackProxy() {
    server_.stop();
    thread_.join();
  }
  LoopbackProxy(const LoopbackProxy&) = delete;
  LoopbackProxy& operator=(const LoopbackProxy&) = delete;

  void RequireCredentials(const std::string& user, const std::string& password) {
    expected_authorization_ =
        httplib::make_basic_authentication_header(user, password, true).second;
  }
  int port() const { return port_; }
  int carried() const { return carried_.load(); }
  int refused() const { return refused_.load(); }

 private:
  void Handle(const httplib::Request& req, httplib::Response& res) {
    if (!expected_authorization_.empty() &&
        req.get_header_value("Proxy-Authorization") != expected_authorization_) {
      ++refused_;
      res.status = 407;
      res.set_header("Proxy-Authenticate", "Basic realm=\"loopback\"");
      return;
    }
    const std::string prefix = "http://";
    const std::string& target = req.target;
    const std::size_t slash = target.find('/', prefix.size());
    if (target.rfind(prefix, 0) != 0 || slash == std::string::npos) {
      res.status = 400;
      return;
    }
    httplib::Client upstream(prefix + target.substr(prefix.size(), slash - prefix.size()));
    upstream.set_decompress(false);
    httplib::Request forward;
    forward.method = req.method;
    forward.path = target.substr(slash);
    forward.body = req.body;
    for (const auto& [name, value] : req.headers) {
      if (name.rfind("Proxy-", 0) == 0 || name == "Host" || name == "Content-Length" ||
          name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
          name == "LOCAL_PORT") {
        continue;
      }
      forward.headers.emplace(name, value);
    }
    const httplib::Result answer = upstream.send(forward);
    if (!answer) {
      res.status = 502;
      return;
    }
    ++carried_;
    res.status = answer->status;
    std::string content_type = "application/octet-stream";
    for (const auto& [name, value] : answer->headers) {
      if (name == "Content-Type") {
        content_type = value;
      } else if (name != "Content-Length" && name != "Transfer-Encoding" && name != "Connection") {
        res.headers.emplace(name, value);
      }
    }
    res.set_content(answer->body, content_type);
  }

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::string expected_authorization_;
  std::atomic<int> carried_{0};
  std::atomic<int> refused_{0};
};

// A port on 127.0.0.1 that nothing listens on: bound for a moment to learn a free one.
inline int ClosedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

}  // namespace qinghe::testing
