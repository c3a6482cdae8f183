#include "cli/console_screen.h"

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "base/clock.h"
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

// What the command line shows of a run's events: a log line is stamped and written to stderr;
// a box becomes a line on stderr, and every question is answered Yes once shown; the list
// events go to the in-memory lists. The progress bars and the workers' states are not shown.
class ConsoleObserver final : public WorkerObserver {
 public:
  explicit ConsoleObserver(const Binding& b) : b_(b) {}
  void OnEvent(const WorkerEvent& event) override {
    if (const auto* line = std::get_if<LogMessage>(&event)) {
      // Stamped when called, as the window stamps it.
      const std::string text = FullTimestamp(SystemClock().Now()) + " " + line->message + "\n";
      b_.Locked([&](State& s) { s.Print(text); });
    } else if (const auto* box = std::get_if<MessageBox>(&event)) {
      const std::string text = std::string(kMessageCaption) + box->text + "\n";
      const bool shown = b_.Locked([&](State& s) { s.Print(text); });
      if (box->answer != nullptr && box->kind == MessageKind::kYesNo && shown) {
        *box->answer = MessageAnswer::kYes;
      }
    } else {
      b_.Locked([&](State& s) { MemoryApplyEvent(s, event); });
    }
  }

 private:
  const Binding& b_;
};

using RunPorts = MemoryScreenPorts<State, ConsoleObserver>;

// The command line has no boxes: its commands hand names, shop and dates to the workflows
// directly. The shops in view are the in-memory shop list's.
class ConsoleInputs final : public ScreenInputs {
 public:
  explicit ConsoleInputs(State& s) : s_(s) {}
  std::string ShopNames() override { return {}; }
  std::optional<std::string> SelectedShopId() override { return std::string("0"); }
  DateRange AnalysisDates() override { return {}; }
  std::vector<ShopEntry> VisibleShops() override {
    std::lock_guard lock(s_.mutex);
    return MemoryVisibleShops(s_);
  }

 private:
  State& s_;
};

}  // namespace

ConsoleScreen::ConsoleScreen(std::FILE* err)
    : state_(std::make_unique<State>()), inputs_(std::make_unique<ConsoleInputs>(*state_)) {
  state_->err = err;
}

ConsoleScreen::~ConsoleScreen() = default;

std::shared_ptr<const UiPorts> ConsoleScreen::MakePorts(std::stop_token stop) {
  return RunPorts::Make(*state_, std::move(stop));
}

std::shared_ptr<const UiPorts> ConsoleScreen::MakeMainPorts() {
  struct Held {
    std::shared_ptr<const UiPorts> run;
    UiPorts ports;
  };
  auto held = std::make_shared<Held>();
  held->run = MakePorts({});
  held->ports = *held->run;
  held->ports.inputs = inputs_.get();
  return {held, &held->ports};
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
  const std::string line = FullTimestamp(SystemClock().Now()) + " " + std::string(message) + "\n";
  std::lock_guard lock(state_->mutex);
  state_->Print(line);
}

void ConsoleScreen::WriteMessageLine(std::string_view text) {
  const std::string line = std::string(kMessageCaption) + std::string(text) + "\n";
  std::lock_guard lock(state_->mutex);
  state_->Print(line);
}

}  // namespace qinghe
