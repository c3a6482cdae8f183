#include "robot_receiver.h"
#include "support/wait_until.h"

#include <httplib.h>

namespace qinghe::test {

RobotReceiver::RobotReceiver() : server_(std::make_unique<httplib::Server>()) {
  // The pattern ".*" sends a POST to any path to this one handler.
  server_->Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
    CannedAnswer answer;
    {
      std::unique_lock lock(mutex_);
      ReceivedRequest seen{request.path, {}, request.body};
      for (const auto& [name, value] : request.params) seen.query[name] = value;
      requests_.push_back(std::move(seen));
      if (queue_.empty()) {
        answer = default_;
      } else {
        answer = queue_.front();
        queue_.pop_front();
      }
      changed_.notify_all();
      if (answer.hang) {
        ++hanging_;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::seconds(10), [this] { return released_; });
        --hanging_;
        return;  // the client has given up long ago
      }
    }
    response.status = answer.status;
    response.set_content(answer.body, "application/json");
  });
  // The port is picked from the free ones when binding, and `Url` builds addresses from it.
  port_ = server_->bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // Bounded wait until the server accepts (bind happened above, so connections already queue).
  testing::WaitUntil([this] { return server_->is_running(); }, std::chrono::seconds(5));
}

// Hangs are released first so blocked handlers return, which lets `stop` and the join finish.
RobotReceiver::~RobotReceiver() {
  ReleaseHangs();
  server_->stop();
  thread_.join();
}

std::string RobotReceiver::Url(const std::string& path_and_query) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path_and_query;
}

void RobotReceiver::SetDefault(CannedAnswer answer) {
  std::lock_guard lock(mutex_);
  default_ = std::move(answer);
}

void RobotReceiver::Queue(std::vector<CannedAnswer> answers) {
  std::lock_guard lock(mutex_);
  for (auto& a : answers) queue_.push_back(std::move(a));
}

std::vector<ReceivedRequest> RobotReceiver::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool RobotReceiver::WaitForRequests(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
}

bool RobotReceiver::Hanging() const {
  std::lock_guard lock(mutex_);
  return hanging_ > 0;
}

void RobotReceiver::ReleaseHangs() {
  std::lock_guard lock(mutex_);
  released_ = true;
  changed_.notify_all();
}

}  // namespace qinghe::test
