#include "cli/console_screen.h"

#include <utility>

#include "base/date_time.h"
#include "base/text_helpers.h"

namespace qinghe {

struct ConsoleScreen::State : MemoryScreenState {
  std::FILE* err = nullptr;

  // The command line keeps no record of what changed.
  void Event(std::string_view) {}
  void Effect() {}

  void Print(std::string_view line) const {
    std::fwrite(line.data(), 1, line.size(), err);
    std::fflush(err);
  }
};

namespace {

using State = ConsoleScreen::State;
using Binding = MemoryScreenBinding<State>;

class ConsoleLog final : public LogSink {
 public:
  explicit ConsoleLog(const Binding& b) : b_(b) {}
  void WriteLog(std::string_view message) override {
    // Stamped when called, as the window stamps it.
    const std::string line = FullTimestamp(DateTime::Now()) + " " + std::string(message) + "\n";
    b_.Locked([&](State& s) { s.Print(line); });
  }

 private:
  const Binding& b_;
};

// Message boxes become a line on stderr; the command line answers every question with Yes.
class ConsoleMessages final : public MessagePort {
 public:
  explicit ConsoleMessages(const Binding& b) : b_(b) {}
  MessageAnswer ShowMessage(std::string_view text, MessageKind kind) override {
    const std::string line = std::string(kMessageCaption) + std::string(text) + "\n";
    const bool shown = b_.Locked([&](State& s) { s.Print(line); });
    if (kind != MessageKind::kYesNo) return MessageAnswer::kOk;
    return shown ? MessageAnswer::kYes : MessageAnswer::kNo;
  }

 private:
  const Binding& b_;
};

using RunPorts = MemoryScreenPorts<State, ConsoleLog, ConsoleMessages>;

}  // namespace

ConsoleScreen::ConsoleScreen(std::FILE* err) : state_(std::make_unique<State>()) {
  state_->err = err;
}

ConsoleScreen::~ConsoleScreen() = default;

std::shared_ptr<const UiPorts> ConsoleScreen::MakePorts(std::stop_token stop) {
  return RunPorts::Make(*state_, std::move(stop));
}

void ConsoleScreen::StopUnderLock(const std::function<void()>& stop) {
  std::lock_guard lock(state_->mutex);
  stop();
}

std::vector<ConsoleScreen::ShopRow> ConsoleScreen::ShopRows() const {
  std::lock_guard lock(state_->mutex);
  return state_->shops;
}

std::deque<ConsoleScreen::Cells> ConsoleScreen::ItemRows() const {
  std::lock_guard lock(state_->mutex);
  return state_->items;
}

std::vector<ConsoleScreen::ShopRow> ConsoleScreen::TakeShopRows() {
  std::lock_guard lock(state_->mutex);
  return std::exchange(state_->shops, {});
}

std::deque<ConsoleScreen::Cells> ConsoleScreen::TakeItemRows() {
  std::lock_guard lock(state_->mutex);
  state_->item_row_by_id.clear();
  return std::exchange(state_->items, {});
}

void ConsoleScreen::WriteLogLine(std::string_view message) {
  const std::string line = FullTimestamp(DateTime::Now()) + " " + std::string(message) + "\n";
  std::lock_guard lock(state_->mutex);
  state_->Print(line);
}

void ConsoleScreen::WriteMessageLine(std::string_view text) {
  const std::string line = std::string(kMessageCaption) + std::string(text) + "\n";
  std::lock_guard lock(state_->mutex);
  state_->Print(line);
}

}  // namespace qinghe
