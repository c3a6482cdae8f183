#include "workflows/support/recording_screen.h"

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "workflows/workflow_texts.h"

namespace qinghe::testing {

struct RecordingScreen::State : MemoryScreenState {
  EventRecorder recorder;
  // The add and update buttons start in their idle looks; the refresh button starts enabled.
  Button add_button{std::string(kAddShopIdleCaption), kColourTeal, true};
  Button update_button{std::string(kUpdateIdleCaption), kColourOrange, true};
  Button refresh_button{"刷新监控列表", 0, true};
  std::string shop_names;
  // Starts at "0". With that value the analysis test lists all 16 items, so it selects no single
  // shop.
  std::optional<std::string> selected_shop = std::string("0");
  DateRange dates;
  std::vector<std::string> events;
  // Counts every change, while events holds only named ones; Event raises both.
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

// Shows a worker's state on its button as the window does: the caption and colour of 加载按钮
// and 加载按钮1 (a named caption change, an unnamed colour change), 加载按钮2 disabled while the
// shop list refreshes.
void ShowState(State& s, const RunState& state) {
  // The shop list refresh has no caption: it only toggles the refresh button and records disabled
  // or enabled.
  if (state.kind == WorkerKind::kShopListRefresh) {
    s.refresh_button.enabled = !state.running;
    s.Event(state.running ? "disabled" : "enabled");
    return;
  }
  const std::optional<ButtonLook> look = ButtonLookOf(state.kind, state.running);
  // Kinds with no button look change nothing and record nothing.
  if (!look) return;
  // Every kind other than adding shops is shown on the update button.
  RecordingScreen::Button& button =
      state.kind == WorkerKind::kAddShop ? s.add_button : s.update_button;
  button.caption = look->caption;
  s.Event("caption:" + button.caption);
  button.colour = look->colour;
  s.Effect();
}

// A run's events go to the recorder under the screen's lock, and to the lists and buttons.
// Log lines and boxes are named changes; a progress bar's move is an unnamed effect.
class Observer final : public WorkerObserver {
 public:
  explicit Observer(const Binding& b) : b_(b) {}
  void OnEvent(const WorkerEvent& event) override {
    // The whole event is handled under the lock, so a reader never sees it half applied. The
    // recorder sees every event first, whatever its kind.
    b_.Locked([&](State& s) {
      s.recorder.OnEvent(event);
      if (std::holds_alternative<ProgressChange>(event)) {
        s.Effect();
      } else if (const auto* state = std::get_if<RunState>(&event)) {
        ShowState(s, *state);
      } else if (std::holds_alternative<LogMessage>(event) ||
                 std::holds_alternative<MessageBox>(event) ||
                 std::holds_alternative<MarketOutcome>(event)) {
        s.Event(DescribeEvent(event));
      } else {
        // Other events, such as changes to shop or item rows, go to the shared in-memory handling.
        MemoryApplyEvent(s, event);
      }
    });
  }

 private:
  // Holds a reference, so the binding must outlive this observer.
  const Binding& b_;
};

// The shop names box, the shop chooser and the date boxes, as the test sets them.
class Inputs final : public ScreenInputs {
 public:
  explicit Inputs(State& s) : s_(s) {}
  // Each getter copies under the lock, so a read never races a setter on the test thread.
  std::string ShopNames() override {
    std::lock_guard lock(s_.mutex);
    return s_.shop_names;
  }
  std::optional<std::string> SelectedShopId() override {
    std::lock_guard lock(s_.mutex);
    return s_.selected_shop;
  }
  DateRange AnalysisDates() override {
    std::lock_guard lock(s_.mutex);
    return s_.dates;
  }
  std::vector<ShopEntry> VisibleShops() override {
    std::lock_guard lock(s_.mutex);
    return MemoryVisibleShops(s_);
  }

 private:
  State& s_;
};

using RunPorts = MemoryScreenPorts<State, Observer>;

}  // namespace

RecordingScreen::RecordingScreen()
    : state_(std::make_unique<State>()), inputs_(std::make_unique<Inputs>(*state_)) {
  // Built with an empty stop token, so the UI thread's ports are never stopped.
  ui_run_ = MakePorts({});
  // The UI thread's set also has the inputs.
  ui_ = *ui_run_;
  // Only this copy gets the inputs; ports made by MakePorts for runs have none.
  ui_.inputs = inputs_.get();
}

RecordingScreen::~RecordingScreen() = default;

std::shared_ptr<const UiPorts> RecordingScreen::MakePorts(std::stop_token stop) {
  // Every run's ports share this State, but each has its own stop token.
  return RunPorts::Make(*state_, std::move(stop));
}

UiPortsFactory RecordingScreen::Factory() {
  // Captures this, so the screen must outlive every use of the factory.
  return [this](std::stop_token stop) { return MakePorts(std::move(stop)); };
}

const UiPorts& RecordingScreen::Ui() {
  return ui_;
}

// Runs the stop while holding the lock, so no observer event can land between the stop and the
// count. The count it returns lets a test later check that no effect followed the stop.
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
  std::lock_guard lock(state_->mutex);
  MemoryApplyEvent(*state_, ShopRowsAdded{rows});
}

void RecordingScreen::SetChecked(int row, bool checked) {
  std::lock_guard lock(state_->mutex);
  // A row index outside the list is ignored.
  if (row >= 0 && static_cast<std::size_t>(row) < state_->shops.size()) {
    state_->shops[static_cast<std::size_t>(row)].checked = checked;
  }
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
  // Copies the item rows into a vector of cells.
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
  // Bars are read from the recorder, which saw every progress change.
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
