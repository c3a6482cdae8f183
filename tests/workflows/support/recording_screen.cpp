#include "workflows/support/recording_screen.h"

#include <utility>

namespace qinghe::testing {

struct RecordingScreen::State : MemoryScreenState {
  std::vector<std::string> log;
  std::vector<Message> messages;
  std::deque<MessageAnswer> answers;
  std::vector<std::string> events;
  std::uint64_t effects = 0;

  void Event(std::string text) {
    events.push_back(std::move(text));
    ++effects;
  }
  void Effect() { ++effects; }
};

namespace {

using State = RecordingScreen::State;
using Binding = MemoryScreenBinding<State>;

class Log final : public LogSink {
 public:
  explicit Log(const Binding& b) : b_(b) {}
  void WriteLog(std::string_view m) override {
    b_.Locked([&](State& s) {
      s.log.emplace_back(m);
      s.Event("log:" + std::string(m));
    });
  }

 private:
  const Binding& b_;
};

class Messages final : public MessagePort {
 public:
  explicit Messages(const Binding& b) : b_(b) {}
  MessageAnswer ShowMessage(std::string_view text, MessageKind kind) override {
    MessageAnswer answer = kind == MessageKind::kYesNo ? MessageAnswer::kNo : MessageAnswer::kOk;
    b_.Locked([&](State& s) {
      s.messages.push_back({std::string(text), kind});
      s.Event("message:" + std::string(text));
      if (!s.answers.empty()) {
        answer = s.answers.front();
        s.answers.pop_front();
      }
    });
    return answer;
  }

 private:
  const Binding& b_;
};

using RunPorts = MemoryScreenPorts<State, Log, Messages>;

}  // namespace

RecordingScreen::RecordingScreen() : state_(std::make_unique<State>()) {
  ui_ = MakePorts({});
}

RecordingScreen::~RecordingScreen() = default;

std::shared_ptr<const UiPorts> RecordingScreen::MakePorts(std::stop_token stop) {
  return RunPorts::Make(*state_, std::move(stop));
}

UiPortsFactory RecordingScreen::Factory() {
  return [this](std::stop_token stop) { return MakePorts(std::move(stop)); };
}

const UiPorts& RecordingScreen::Ui() {
  return *ui_;
}

std::uint64_t RecordingScreen::StopUnderLock(const std::function<void()>& stop) {
  std::lock_guard lock(state_->mutex);
  stop();
  return state_->effects;
}

void RecordingScreen::SetShopNames(std::string text) {
  std::lock_guard lock(state_->mutex);
  state_->shop_names = std::move(text);
}

void RecordingScreen::SetSelectedShop(std::optional<std::string> id) {
  std::lock_guard lock(state_->mutex);
  state_->selected_shop = std::move(id);
}

void RecordingScreen::SetDates(DateRange range) {
  std::lock_guard lock(state_->mutex);
  state_->dates = std::move(range);
}

void RecordingScreen::QueueAnswer(MessageAnswer answer) {
  std::lock_guard lock(state_->mutex);
  state_->answers.push_back(answer);
}

void RecordingScreen::AddShopRows(const std::vector<ShopListRow>& rows) {
  ui_->shop_list->AppendShopRows(rows);
}

void RecordingScreen::SetChecked(int row, bool checked) {
  ui_->shop_list->SetChecked(row, checked);
}

std::vector<std::string> RecordingScreen::LogLines() const {
  std::lock_guard lock(state_->mutex);
  return state_->log;
}

bool RecordingScreen::HasLog(std::string_view line) const {
  std::lock_guard lock(state_->mutex);
  for (const auto& l : state_->log) {
    if (l == line) return true;
  }
  return false;
}

std::vector<RecordingScreen::Message> RecordingScreen::Messages() const {
  std::lock_guard lock(state_->mutex);
  return state_->messages;
}

std::vector<RecordingScreen::ShopRow> RecordingScreen::ShopRows() const {
  std::lock_guard lock(state_->mutex);
  return state_->shops;
}

std::vector<RecordingScreen::Cells> RecordingScreen::ItemRows() const {
  std::lock_guard lock(state_->mutex);
  return {state_->items.begin(), state_->items.end()};
}

RecordingScreen::Button RecordingScreen::AddButton() const {
  std::lock_guard lock(state_->mutex);
  return state_->add_button;
}

RecordingScreen::Button RecordingScreen::UpdateButton() const {
  std::lock_guard lock(state_->mutex);
  return state_->update_button;
}

RecordingScreen::Button RecordingScreen::RefreshButton() const {
  std::lock_guard lock(state_->mutex);
  return state_->refresh_button;
}

RecordingScreen::Progress RecordingScreen::ShopProgress() const {
  std::lock_guard lock(state_->mutex);
  return state_->shop_progress;
}

RecordingScreen::Progress RecordingScreen::ItemProgress() const {
  std::lock_guard lock(state_->mutex);
  return state_->item_progress;
}

std::vector<std::string> RecordingScreen::Events() const {
  std::lock_guard lock(state_->mutex);
  return state_->events;
}

std::uint64_t RecordingScreen::EffectCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->effects;
}

}  // namespace qinghe::testing
