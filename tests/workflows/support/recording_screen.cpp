#include "workflows/support/recording_screen.h"

#include <utility>
#include <variant>

namespace qinghe::testing {

struct RecordingScreen::State : MemoryScreenState {
  EventRecorder recorder;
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

// A run's events go to the recorder under the screen's lock. Log lines and boxes are named
// changes; a progress bar's move is an unnamed effect.
class Observer final : public WorkerObserver {
 public:
  explicit Observer(const Binding& b) : b_(b) {}
  void OnEvent(const WorkerEvent& event) override {
    b_.Locked([&](State& s) {
      s.recorder.OnEvent(event);
      if (std::holds_alternative<ProgressChange>(event)) {
        s.Effect();
      } else {
        s.Event(DescribeEvent(event));
      }
    });
  }

 private:
  const Binding& b_;
};

using RunPorts = MemoryScreenPorts<State, Observer>;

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
  state_->recorder.QueueAnswer(answer);
}

void RecordingScreen::AddShopRows(const std::vector<ShopListRow>& rows) {
  ui_->shop_list->AppendShopRows(rows);
}

void RecordingScreen::SetChecked(int row, bool checked) {
  ui_->shop_list->SetChecked(row, checked);
}

std::vector<std::string> RecordingScreen::LogLines() const {
  std::lock_guard lock(state_->mutex);
  return state_->recorder.LogLines();
}

bool RecordingScreen::HasLog(std::string_view line) const {
  std::lock_guard lock(state_->mutex);
  return state_->recorder.HasLog(line);
}

std::vector<RecordingScreen::Message> RecordingScreen::Messages() const {
  std::lock_guard lock(state_->mutex);
  return state_->recorder.Boxes();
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
  return state_->recorder.Bar(ProgressBar::kShops);
}

RecordingScreen::Progress RecordingScreen::ItemProgress() const {
  std::lock_guard lock(state_->mutex);
  return state_->recorder.Bar(ProgressBar::kItems);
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
