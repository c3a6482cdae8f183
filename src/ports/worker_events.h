#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ports/cell_text.h"
#include "ports/list_rows.h"

namespace qinghe {

// What a worker run tells its front, as values. A front maps each event to what it shows (the
// window to its widgets, the command line to stderr, the tests to a record); the workers never
// know which.

// The kinds of message box. Every box has the caption kMessageCaption.
enum class MessageKind {
  kOk,             // text and an OK button
  kOkExclamation,  // text, an exclamation icon and an OK button
  kYesNo,          // a question with Yes and No buttons
};

enum class MessageAnswer {
  kOk,
  kYes,
  kNo,
};

inline constexpr std::string_view kMessageCaption = "信息：";

// One line of the operation log. `message` is UTF-8 and already holds its subject (item id,
// "[shop name]") in front; the front stamps it with the time it receives it.
struct LogMessage {
  std::string message;
};

// A message box with the caption kMessageCaption, shown until the user answers. The front that
// shows it writes the answer into `*answer` before OnEvent returns (kOk for the two OK kinds, kYes
// or kNo for kYesNo). The sender sets `*answer` to the safe default first (kOk, or kNo for a
// question), which stays when the box is not shown: a stopped run never goes on because of a
// default "yes".
struct MessageBox {
  std::string text;
  MessageKind kind = MessageKind::kOk;
  MessageAnswer* answer = nullptr;  // none: nobody waits for the answer
};

// The two progress bars: 进度条1 under the shop list, 进度条2 under the new-item list.
enum class ProgressBar { kShops, kItems };

// A progress bar moved. The minimum is 0; a position is clamped to 0..maximum.
struct ProgressChange {
  enum class What {
    kMaximum,    // `value` is the new maximum
    kPosition,   // `value` is the new position
    kToMaximum,  // the bar moves to its maximum; `value` is unused
  };
  ProgressBar bar = ProgressBar::kShops;
  What what = What::kPosition;
  int value = 0;
};

// An outcome of a marketplace call that the user is told about. The market layer only names
// the outcome; which box or line the user sees for it is decided above it (workflows'
// RunReporter), so the texts live with the other workflow texts.
enum class MarketNotice {
  kLoginNeeded,       // the gateway refused a call for a missing or expired login
  kShopStampNoTable,  // the shop's refresh time could not be stored: the shop table is not open
};

struct MarketOutcome {
  MarketNotice notice = MarketNotice::kLoginNeeded;
};

// The workers a front can start.
enum class WorkerKind {
  kShopListRefresh,  // RefreshShopList (加载按钮2 is disabled while it runs)
  kAddShop,          // AddShopWorker (加载按钮)
  kUpdate,           // UpdateWorker (加载按钮1)
  kAnalysis,         // AnalysisWorker (推广计划加载数据按钮1)
};

// A worker started or ended, as its workflow decides: the state the fronts show (the window on
// the worker's button). The workflows keep the state themselves; no front is asked for it.
struct RunState {
  WorkerKind kind = WorkerKind::kUpdate;
  bool running = false;
};

// A shop the shop search stored, for the end of the shop list: its row and the encoded bytes of
// its logo (JPEG, PNG, ...; empty bytes, or bytes that do not decode as a picture, show the
// default shop picture). The new row starts unchecked.
struct ShopAdded {
  ShopListRow row;
  std::string picture;
};

// The monitored shop list (店铺列表框). Rows are found by shop id, wherever a sort has moved
// them; an event for an id no row holds changes nothing.
struct ShopListCleared {};
// Rows for the end of the list, each showing the default shop picture until the front has
// fetched the logo at its `logo` address.
struct ShopRowsAdded {
  std::vector<ShopListRow> rows;
};
// A shop's walk ended: its four counts and its refresh time as the list shows them.
struct ShopWalked {
  std::string shop_id;
  ShopCounts counts;
  std::string refreshed_time;
};
// A shop's 是否更新 was switched ("是" or "否").
struct ShopAutoUpdateShown {
  std::string shop_id;
  std::string value;
};
// A shop was deleted: its row goes.
struct ShopRemoved {
  std::string shop_id;
};
// Every row's check box was set or cleared.
struct ShopChecksSet {
  bool checked = false;
};

// The new-item list of the analysis tab (宝贝列表框). Each row shows the default picture until
// the front has fetched the thumbnail at its picture address.
struct ItemListCleared {};
struct ItemRowsAdded {
  std::vector<ItemListRow> rows;
};
// Cells of the first row whose item id is `item_id` changed (a refresh of its details, or the
// item gone from the marketplace).
struct ItemCellsChanged {
  std::string item_id;
  CellTexts cells;
};

using WorkerEvent =
    std::variant<LogMessage, MessageBox, ProgressChange, MarketOutcome, RunState, ShopAdded,
                 ShopListCleared, ShopRowsAdded, ShopWalked, ShopAutoUpdateShown, ShopRemoved,
                 ShopChecksSet, ItemListCleared, ItemRowsAdded, ItemCellsChanged>;

// Where a worker run's events go. One observer serves one run (or a front's UI thread) and is
// bound to that run's stop token: once the stop is requested, OnEvent returns at once without
// effect, leaving a box's answer at its safe default.
//
// Thread safety: called from worker threads; an implementation keeps events in call order and
// carries a box out synchronously (the call returns once the user answered).
class WorkerObserver {
 public:
  virtual ~WorkerObserver() = default;
  virtual void OnEvent(const WorkerEvent& event) = 0;
};

// Sends an event; nothing happens without an observer.
inline void Report(WorkerObserver* observer, const WorkerEvent& event) {
  if (observer != nullptr) observer->OnEvent(event);
}

// Shows a box and returns the answer: kOk for the OK kinds, kYes or kNo for a question. Without
// an observer, or when the box is not shown, the safe default (kOk, or kNo for a question).
inline MessageAnswer AskBox(WorkerObserver* observer, std::string text, MessageKind kind) {
  MessageAnswer answer = kind == MessageKind::kYesNo ? MessageAnswer::kNo : MessageAnswer::kOk;
  if (observer != nullptr) observer->OnEvent(MessageBox{std::move(text), kind, &answer});
  return answer;
}

}  // namespace qinghe
