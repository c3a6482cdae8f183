#pragma once

// A notice server for tests on 127.0.0.1 (a port chosen by the system): serves fixed pages by
// path with a status, records the paths asked for, and can hold every answer until released, so
// a test can look at the program while a fetch is still out.

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/encoding.h"
#include "support/wait_until.h"

namespace qinghe::test {

class NoticeTestServer {
 public:
  NoticeTestServer() {
    server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      std::unique_lock lock(mutex_);
      requested_.push_back(req.path);
      ++arrived_;
      changed_.notify_all();
      // A held answer waits for Release; the bound keeps a broken test from hanging.
      changed_.wait_for(lock, std::chrono::seconds(30), [this] { return !hold_; });
      const auto page = pages_.find(req.path);
      if (page == pages_.end()) {
        res.status = 404;
        res.set_content("not found", "text/plain");
        return;
      }
      res.status = page->second.status;
      res.set_content(page->second.bytes, "text/html;charset=gbk");
    });
    // One answer per connection, so stopping the server never waits on an idle keep-alive.
    server_.set_keep_alive_max_count(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    testing::WaitUntil([this] { return server_.is_running(); }, std::chrono::seconds(2),
                       std::chrono::milliseconds(1));
  }

  ~NoticeTestServer() {
    Release();
    server_.stop();
    thread_.join();
  }

  NoticeTestServer(const NoticeTestServer&) = delete;
  NoticeTestServer& operator=(const NoticeTestServer&) = delete;

  // A page given as UTF-8 text, served in GBK as the maker's server does.
  void SetPage(const std::string& path, const std::string& utf8_text, int status = 200) {
    std::lock_guard lock(mutex_);
    pages_[path] = {status, Utf8ToGbk(utf8_text)};
  }

  void Hold() {
    std::lock_guard lock(mutex_);
    hold_ = true;
  }
  void Release() {
    std::lock_guard lock(mutex_);
    hold_ = false;
    changed_.notify_all();
  }

  // Waits (at most 20 s) until `count` requests have arrived; false when they did not.
  bool WaitForRequests(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return arrived_ >= count; });
  }

  std::vector<std::string> Requested() const {
    std::lock_guard lock(mutex_);
    return requested_;
  }

  std::string Origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  struct Page {
    int status = 200;
    std::string bytes;
  };

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, Page> pages_;
  std::vector<std::string> requested_;
  int arrived_ = 0;
  bool hold_ = false;
};

// An origin on which nothing listens: a loopback port the system handed out and that was closed
// again without listening, so a connection is refused at once.
inline std::string UnreachableOrigin() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  int port = 0;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  if (fd >= 0) ::close(fd);
  return "http://127.0.0.1:" + std::to_string(port);
}

}  // namespace qinghe::test
