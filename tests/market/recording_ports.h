#pragma once

// Test implementations of the ports the marketplace client reports through: they record what
// they are given and answer message boxes from a queue.

#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ports/log_sink.h"
#include "ports/message_port.h"
#include "ports/shop_row_sink.h"

namespace qinghe::testing {

class RecordingLog : public LogSink {
 public:
  void WriteLog(std::string_view message) override {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(message);
  }
  std::vector<std::string> Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  bool Has(std::string_view line) const {
    std::lock_guard lock(mutex_);
    for (const auto& l : lines_) {
      if (l == line) return true;
    }
    return false;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

struct ShownMessage {
  std::string text;
  MessageKind kind;
  bool operator==(const ShownMessage&) const = default;
};

// Answers boxes in the order queued; with the queue empty, OK boxes get kOk and questions kNo.
class QueuedMessages : public MessagePort {
 public:
  void QueueAnswer(MessageAnswer answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(answer);
  }
  MessageAnswer ShowMessage(std::string_view text, MessageKind kind) override {
    std::lock_guard lock(mutex_);
    shown_.push_back({std::string(text), kind});
    if (!answers_.empty()) {
      const MessageAnswer a = answers_.front();
      answers_.pop_front();
      return a;
    }
    return kind == MessageKind::kYesNo ? MessageAnswer::kNo : MessageAnswer::kOk;
  }
  std::vector<ShownMessage> Shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  mutable std::mutex mutex_;
  std::deque<MessageAnswer> answers_;
  std::vector<ShownMessage> shown_;
};

class RecordingShopRows : public ShopRowSink {
 public:
  void AppendShopRow(const ShopListRow& row, std::string_view picture) override {
    std::lock_guard lock(mutex_);
    rows_.push_back({row, std::string(picture)});
  }
  std::vector<std::pair<ShopListRow, std::string>> Rows() const {
    std::lock_guard lock(mutex_);
    return rows_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<ShopListRow, std::string>> rows_;
};

}  // namespace qinghe::testing
