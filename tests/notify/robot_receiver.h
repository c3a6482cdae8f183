#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace qinghe::test {

// One request as the receiver saw it.
struct ReceivedRequest {
  std::string path;
  std::map<std::string, std::string> query;
  std::string body;
};

// What the receiver answers; `hang` keeps the request open, unanswered, until the test
// releases it (or at most ten seconds).
struct CannedAnswer {
  int status = 200;
  std::string body = R"({"errcode":0,"errmsg":"ok"})";
  bool hang = false;
};

// An HTTP server on 127.0.0.1 standing in for a group robot or a webhook: records each POST
// and answers from a queue of canned answers, then with the default one.
class RobotReceiver {
 public:
  RobotReceiver();
  ~RobotReceiver();

  std::string Url(const std::string& path_and_query) const;
  void SetDefault(CannedAnswer answer);
  void Queue(std::vector<CannedAnswer> answers);

  std::vector<ReceivedRequest> Requests() const;
  // Waits until `count` requests arrived, at most `limit`.
  bool WaitForRequests(std::size_t count, std::chrono::milliseconds limit) const;
  // Whether a request is being held by a hanging answer right now.
  bool Hanging() const;
  void ReleaseHangs();

 private:
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  CannedAnswer default_;
  std::deque<CannedAnswer> queue_;
  std::vector<ReceivedRequest> requests_;
  int hanging_ = 0;
  bool released_ = false;
  std::thread thread_;
};

}  // namespace qinghe::test
