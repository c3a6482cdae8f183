#pragma once

// The window's two lists kept in memory, for a front that has no window (the command line) and
// for tests. A front's observer of a run is bound to that run's stop token: an event takes the
// screen's lock and has no effect once its run's stop was requested, so a stop requested under
// the same lock takes effect atomically.
//
// A front derives its state from MemoryScreenState and adds two hooks, called under the lock
// whenever an event changed something:
//   void Event(std::string text)  a change worth naming ("shop-rows:3", "item-cells:<id>", ...)
//   void Effect()                 a change not named (a progress bar)
// MemoryScreenPorts makes a run's observer of the front's own type, constructed from the run's
// MemoryScreenBinding; it hands the list events to MemoryApplyEvent.

#include <array>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <stop_token>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "ports/list_columns.h"
#include "ports/ui_ports.h"

namespace qinghe {

struct MemoryScreenState {
  using Cells = std::array<std::string, kListColumnCount>;

  struct ShopRow {
    Cells cells;
    bool checked = false;
  };

  std::mutex mutex;  // guards everything here and in the derived state

  std::vector<ShopRow> shops;
  std::deque<Cells> items;  // grows without moving what it holds: lists can be long
  std::unordered_map<std::string, std::size_t> item_row_by_id;  // first row of each item id
};

// One run's access to the screen.
template <typename State>
class MemoryScreenBinding {
 public:
  MemoryScreenBinding(State& state, std::stop_token stop) : state_(state), stop_(std::move(stop)) {}

  // Runs `work(state)` under the lock unless the run's stop was requested; tells whether it ran.
  template <typename Work>
  bool Locked(Work work) const {
    std::lock_guard lock(state_.mutex);
    if (stop_.stop_requested()) return false;
    work(state_);
    return true;
  }

 private:
  State& state_;
  std::stop_token stop_;
};

namespace memory_screen_detail {

using Cells = MemoryScreenState::Cells;

// Column 0 (the row number) belongs to the list.
inline void WriteCells(Cells& row, const CellTexts& cells) {
  for (const CellText& cell : cells) {
    if (cell.column > 0 && cell.column < kListColumnCount) {
      row[static_cast<std::size_t>(cell.column)] = cell.text;
    }
  }
}

// A row's cells as the list shows them: the shared mapping, with the row number in cell 0.
template <typename Row>
Cells NumberedCells(const Row& row, std::size_t index) {
  RowCells mapped;
  if constexpr (std::is_same_v<Row, ShopListRow>) {
    mapped = ShopRowCells(row);
  } else {
    mapped = ItemRowCells(row);
  }
  mapped[0] = std::to_string(index + 1);
  return mapped;
}

// The index of the first shop row showing `shop_id`, or the row count when none does.
inline std::size_t ShopRowOf(const MemoryScreenState& s, const std::string& shop_id) {
  std::size_t row = 0;
  while (row < s.shops.size() && s.shops[row].cells[ColumnIndex(ShopColumn::kId)] != shop_id) {
    ++row;
  }
  return row;
}

template <typename State>
void AppendShops(State& s, std::span<const ShopListRow> rows) {
  for (const ShopListRow& row : rows) {
    s.shops.push_back({NumberedCells(row, s.shops.size()), false});
  }
  s.Event("shop-rows:" + std::to_string(rows.size()));
}

template <typename State>
void SetShopCells(State& s, const std::string& shop_id, const CellTexts& cells) {
  const std::size_t row = ShopRowOf(s, shop_id);
  if (row == s.shops.size()) return;
  WriteCells(s.shops[row].cells, cells);
  s.Event("shop-cells:" + shop_id);
}

}  // namespace memory_screen_detail

// Applies a run's list event to the in-memory lists; other events change nothing here. A shop
// the search added goes to the end of the shop list (its picture is not kept). The caller holds
// the lock.
template <typename State>
void MemoryApplyEvent(State& s, const WorkerEvent& event) {
  namespace detail = memory_screen_detail;
  if (const auto* added = std::get_if<ShopAdded>(&event)) {
    detail::AppendShops(s, std::span<const ShopListRow>(&added->row, 1));
  } else if (const auto* rows = std::get_if<ShopRowsAdded>(&event)) {
    detail::AppendShops(s, std::span<const ShopListRow>(rows->rows));
  } else if (std::holds_alternative<ShopListCleared>(event)) {
    s.shops.clear();
    s.Event("clear-shops");
  } else if (const auto* walked = std::get_if<ShopWalked>(&event)) {
    detail::SetShopCells(s, walked->shop_id,
                         ShopCountCells(walked->counts, walked->refreshed_time));
  } else if (const auto* shown = std::get_if<ShopAutoUpdateShown>(&event)) {
    detail::SetShopCells(s, shown->shop_id, {{ShopColumn::kAutoUpdate, shown->value}});
  } else if (const auto* removed = std::get_if<ShopRemoved>(&event)) {
    const std::size_t row = detail::ShopRowOf(s, removed->shop_id);
    if (row == s.shops.size()) return;
    s.shops.erase(s.shops.begin() + static_cast<std::ptrdiff_t>(row));
    s.Event("delete-shop-row:" + std::to_string(row));
  } else if (const auto* checks = std::get_if<ShopChecksSet>(&event)) {
    for (MemoryScreenState::ShopRow& r : s.shops) r.checked = checks->checked;
  } else if (std::holds_alternative<ItemListCleared>(event)) {
    s.items.clear();
    s.item_row_by_id.clear();
    s.Event("clear-items");
  } else if (const auto* items = std::get_if<ItemRowsAdded>(&event)) {
    for (const ItemListRow& row : items->rows) {
      s.item_row_by_id.emplace(row.item_id, s.items.size());
      s.items.push_back(detail::NumberedCells(row, s.items.size()));
    }
    s.Event("item-rows:" + std::to_string(items->rows.size()));
  } else if (const auto* changed = std::get_if<ItemCellsChanged>(&event)) {
    const auto it = s.item_row_by_id.find(changed->item_id);
    if (it == s.item_row_by_id.end()) return;
    detail::WriteCells(s.items[it->second], changed->cells);
    s.Event("item-cells:" + changed->item_id);
  }
}

// The shop list's rows as values in view order; the caller holds the lock.
inline std::vector<ShopEntry> MemoryVisibleShops(const MemoryScreenState& s) {
  std::vector<ShopEntry> shops;
  shops.reserve(s.shops.size());
  for (const MemoryScreenState::ShopRow& r : s.shops) {
    shops.push_back({r.cells[ColumnIndex(ShopColumn::kId)], r.cells[ColumnIndex(ShopColumn::kName)],
                     r.cells[ColumnIndex(ShopColumn::kAutoUpdate)], r.checked});
  }
  return shops;
}

// The observer of one run. `Observer` (a WorkerObserver) is the front's own, constructed from
// the run's binding.
template <typename State, typename Observer>
struct MemoryScreenPorts {
  // The ports of a run bound to `stop`; the pointer owns what backs them.
  static std::shared_ptr<const UiPorts> Make(State& state, std::stop_token stop) {
    auto run = std::make_shared<MemoryScreenPorts>(state, std::move(stop));
    return {run, &run->ports};
  }

  MemoryScreenPorts(State& state, std::stop_token stop)
      : binding(state, std::move(stop)), observer(binding) {
    ports.observer = &observer;
  }
  MemoryScreenPorts(const MemoryScreenPorts&) = delete;
  MemoryScreenPorts& operator=(const MemoryScreenPorts&) = delete;

  MemoryScreenBinding<State> binding;
  Observer observer;
  UiPorts ports;
};

}  // namespace qinghe
