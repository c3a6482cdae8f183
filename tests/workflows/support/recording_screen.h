#pragma once

// An in-memory stand-in for the window in workflow tests: every port of ports/ui_ports.h,
// bound per worker run to its stop token, recording what the workflows do. The runs' events go
// to the tests' EventRecorder (support/event_recorder.h). A call takes the
// screen's lock and has no effect once its run's stop was requested; StopUnderLock requests a
// stop under that lock, so a test can tell exactly which effects came after the stop.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "ports/ui_ports.h"
#include "ports/ui_ports_factory.h"
#include "support/event_recorder.h"
#include "workflows/memory_screen.h"
#include "workflows/workflow_texts.h"

namespace qinghe::testing {

class RecordingScreen {
 public:
  using Cells = MemoryScreenState::Cells;      // std::array of the 13 column texts
  using ShopRow = MemoryScreenState::ShopRow;  // cells, checked
  // A worker button as the workers' states (RunState) leave it.
  struct Button {
    std::string caption;
    std::uint32_t colour = 0;
    bool enabled = true;
  };
  using Progress = BarState;  // maximum, position
  using Message = ShownBox;   // text, kind

  RecordingScreen();
  ~RecordingScreen();
  RecordingScreen(const RecordingScreen&) = delete;
  RecordingScreen& operator=(const RecordingScreen&) = delete;

  std::shared_ptr<const UiPorts> MakePorts(std::stop_token stop);
  UiPortsFactory Factory();
  // The ports of the "UI thread" (never stopped).
  const UiPorts& Ui();

  // Runs `stop` under the screen's lock and returns how many port calls had an effect before.
  std::uint64_t StopUnderLock(const std::function<void()>& stop);

  // Inputs.
  void SetShopNames(std::string text);
  void SetSelectedShop(std::optional<std::string> id);
  void SetDates(DateRange range);
  void QueueAnswer(MessageAnswer answer);
  void AddShopRows(const std::vector<ShopListRow>& rows);
  void SetChecked(int row, bool checked);

  // Observations.
  std::vector<std::string> LogLines() const;
  bool HasLog(std::string_view line) const;
  std::vector<Message> Messages() const;
  std::vector<ShopRow> ShopRows() const;
  std::vector<Cells> ItemRows() const;
  Button AddButton() const;
  Button UpdateButton() const;
  Button RefreshButton() const;
  Progress ShopProgress() const;
  Progress ItemProgress() const;
  // Every effective call in order, as short texts ("log:<line>", "shop-rows:<n>",
  // "item-rows:<n>", "item-cells:<id>", "clear-items", ...).
  std::vector<std::string> Events() const;
  // How many port calls had an effect so far.
  std::uint64_t EffectCount() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
  std::unique_ptr<ScreenInputs> inputs_;
  std::shared_ptr<const UiPorts> ui_run_;  // what backs ui_
  UiPorts ui_;
};

}  // namespace qinghe::testing
