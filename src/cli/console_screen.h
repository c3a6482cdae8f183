#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ports/ui_ports.h"
#include "workflows/memory_screen.h"

namespace qinghe {

// What the command line shows instead of a window: the shop list and the item list are
// kept in memory, log lines and message boxes go to stderr. Every port made
// here is bound to a stop token; a call takes the screen's lock, and does nothing once its
// token's stop was requested. A stop requested through StopUnderLock therefore takes effect
// atomically: no call of a stopped run has any effect after StopUnderLock returned.
class ConsoleScreen {
 public:
  using Cells = MemoryScreenState::Cells;      // std::array of the 13 column texts
  using ShopRow = MemoryScreenState::ShopRow;  // cells, checked

  // Log lines and message texts go to `err` (stderr in the program).
  explicit ConsoleScreen(std::FILE* err);
  ~ConsoleScreen();
  ConsoleScreen(const ConsoleScreen&) = delete;
  ConsoleScreen& operator=(const ConsoleScreen&) = delete;

  // The ports of one worker run.
  std::shared_ptr<const UiPorts> MakePorts(std::stop_token stop);
  // The ports of the main thread, never stopped, with the inputs (the shops in view).
  std::shared_ptr<const UiPorts> MakeMainPorts();

  // Runs `stop` (which requests worker stops) under the screen's lock.
  void StopUnderLock(const std::function<void()>& stop);

  // What the commands print afterwards.
  std::vector<ShopRow> ShopRows() const;
  std::deque<Cells> ItemRows() const;
  // The same, moved out of the screen (which is left empty): a long list is not held twice.
  std::vector<ShopRow> TakeShopRows();
  std::deque<Cells> TakeItemRows();

  // A log line as the command line writes it: the time stamp, a space, the message, LF.
  void WriteLogLine(std::string_view message);
  // A message box: "信息：" + the text, LF.
  void WriteMessageLine(std::string_view text);

  struct State;  // the screen's contents, behind its lock

 private:
  std::unique_ptr<State> state_;
  std::unique_ptr<ScreenInputs> inputs_;
};

}  // namespace qinghe
