#pragma once

// The tests' one observer of worker events: it records every event in call order, answers boxes
// from a queue, and keeps the progress bars as the events leave them. Thread-safe.

#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ports/worker_events.h"

namespace qinghe::testing {

struct ShownBox {
  std::string text;
  MessageKind kind = MessageKind::kOk;
  bool operator==(const ShownBox&) const = default;
};

struct BarState {
  int maximum = 0;
  int position = 0;
  bool operator==(const BarState&) const = default;
};

// A recorded event as a short text: "log:<line>", "message:<text>", "notice:<n>",
// "progress:<bar>:<what>:<value>", "state:<kind>:<0|1>", "shop-added:<id>"; a list event
// other than a shop added as "list:<its index in WorkerEvent>".
inline std::string DescribeEvent(const WorkerEvent& event) {
  if (const auto* line = std::get_if<LogMessage>(&event)) return "log:" + line->message;
  if (const auto* box = std::get_if<MessageBox>(&event)) return "message:" + box->text;
  if (const auto* outcome = std::get_if<MarketOutcome>(&event)) {
    return "notice:" + std::to_string(static_cast<int>(outcome->notice));
  }
  if (const auto* state = std::get_if<RunState>(&event)) {
    return "state:" + std::to_string(static_cast<int>(state->kind)) + ":" +
           (state->running ? "1" : "0");
  }
  if (const auto* added = std::get_if<ShopAdded>(&event)) return "shop-added:" + added->row.id;
  const auto* change = std::get_if<ProgressChange>(&event);
  if (change == nullptr) return "list:" + std::to_string(event.index());
  return "progress:" + std::to_string(static_cast<int>(change->bar)) + ":" +
         std::to_string(static_cast<int>(change->what)) + ":" + std::to_string(change->value);
}

class EventRecorder : public WorkerObserver {
 public:
  void OnEvent(const WorkerEvent& event) override {
    std::lock_guard lock(mutex_);
    std::visit([this](const auto& e) { Take(e); }, event);
    described_.push_back(DescribeEvent(event));
  }

  // The answer to the next question or OK box; with the queue empty, OK boxes get kOk and
  // questions kNo.
  void QueueAnswer(MessageAnswer answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(answer);
  }

  std::vector<std::string> LogLines() const {
    std::lock_guard lock(mutex_);
    return log_;
  }
  bool HasLog(std::string_view line) const {
    std::lock_guard lock(mutex_);
    for (const std::string& l : log_) {
      if (l == line) return true;
    }
    return false;
  }
  std::vector<ShownBox> Boxes() const {
    std::lock_guard lock(mutex_);
    return boxes_;
  }
  std::vector<MarketNotice> Notices() const {
    std::lock_guard lock(mutex_);
    return notices_;
  }
  std::vector<ShopAdded> ShopsAdded() const {
    std::lock_guard lock(mutex_);
    return shops_added_;
  }
  std::vector<RunState> States() const {
    std::lock_guard lock(mutex_);
    return states_;
  }
  BarState Bar(ProgressBar bar) const {
    std::lock_guard lock(mutex_);
    return bar == ProgressBar::kShops ? shop_bar_ : item_bar_;
  }
  // Every event in call order (DescribeEvent).
  std::vector<std::string> Described() const {
    std::lock_guard lock(mutex_);
    return described_;
  }
  void ClearLog() {
    std::lock_guard lock(mutex_);
    log_.clear();
  }

 private:
  void Take(const LogMessage& line) { log_.push_back(line.message); }
  void Take(const MessageBox& box) {
    boxes_.push_back({box.text, box.kind});
    if (answers_.empty()) return;
    if (box.answer != nullptr) *box.answer = answers_.front();
    answers_.pop_front();
  }
  void Take(const MarketOutcome& outcome) { notices_.push_back(outcome.notice); }
  void Take(const RunState& state) { states_.push_back(state); }
  void Take(const ShopAdded& added) { shops_added_.push_back(added); }
  // The other list events are kept only in Described().
  template <typename ListEvent>
  void Take(const ListEvent&) {}
  void Take(const ProgressChange& change) {
    BarState& bar = change.bar == ProgressBar::kShops ? shop_bar_ : item_bar_;
    switch (change.what) {
      case ProgressChange::What::kMaximum:
        bar.maximum = change.value;
        break;
      case ProgressChange::What::kPosition:
        bar.position = change.value;
        break;
      case ProgressChange::What::kToMaximum:
        bar.position = bar.maximum;
        break;
    }
  }

  mutable std::mutex mutex_;
  std::deque<MessageAnswer> answers_;
  std::vector<std::string> log_;
  std::vector<ShownBox> boxes_;
  std::vector<MarketNotice> notices_;
  std::vector<RunState> states_;
  std::vector<ShopAdded> shops_added_;
  std::vector<std::string> described_;
  BarState shop_bar_;
  BarState item_bar_;
};

}  // namespace qinghe::testing
