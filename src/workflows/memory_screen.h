#pragma once

// The window's two lists kept in memory, for a front that has no window (the command line) and
// for tests. Every port of one worker run is bound to that run's stop token:
// a call takes the screen's lock and has no effect once its run's stop was requested, so a stop
// requested under the same lock takes effect atomically.
//
// A front derives its state from MemoryScreenState and adds two hooks, called under the lock
// whenever a call changed something:
//   void Event(std::string text)  a change worth naming ("shop-rows:3", "item-cells:<id>", ...)
//   void Effect()                 a change not named (a progress bar)
// The run's events go to the front's own observer: MemoryScreenPorts takes its type,
// constructed from the run's MemoryScreenBinding; it hands them to MemoryApplyEvent for the
// lists.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "ports/list_columns.h"
#include "ports/ui_ports.h"

namespace qinghe {

struct MemoryScreenState {
  using Cells = std::array<std::string, ShopListPort::kColumnCount>;
  static_assert(ItemListPort::kColumnCount == ShopListPort::kColumnCount);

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

inline bool ValidColumn(int column) {
  return column >= 0 && column < ShopListPort::kColumnCount;
}

// Column 0 (the row number) belongs to the list.
inline void WriteCells(Cells& row, const CellTexts& cells) {
  for (const CellText& cell : cells) {
    if (cell.column > 0 && ValidColumn(cell.column)) {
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

}  // namespace memory_screen_detail

// Appends shop rows, unchecked, at the end of the shop list; the caller holds the lock.
template <typename State>
void MemoryAppendShops(State& s, std::span<const ShopListRow> rows) {
  for (const ShopListRow& row : rows) {
    s.shops.push_back({memory_screen_detail::NumberedCells(row, s.shops.size()), false});
  }
  s.Event("shop-rows:" + std::to_string(rows.size()));
}

// What the in-memory lists take of a run's events: a shop the search added goes to the end of
// the shop list (its picture is not kept). The caller holds the lock.
template <typename State>
void MemoryApplyEvent(State& s, const WorkerEvent& event) {
  if (const auto* added = std::get_if<ShopAdded>(&event)) {
    MemoryAppendShops(s, std::span<const ShopListRow>(&added->row, 1));
  }
}

template <typename State>
class MemoryShopList final : public ShopListPort {
 public:
  explicit MemoryShopList(const MemoryScreenBinding<State>& b) : b_(b) {}

  void AppendShopRows(const std::vector<ShopListRow>& rows) override {
    b_.Locked([&](State& s) { MemoryAppendShops(s, rows); });
  }
  int RowCount() override {
    int n = 0;
    b_.Locked([&](State& s) { n = static_cast<int>(s.shops.size()); });
    return n;
  }
  std::vector<ShopEntry> VisibleShops() override {
    std::vector<ShopEntry> shops;
    b_.Locked([&](State& s) {
      shops.reserve(s.shops.size());
      for (const MemoryScreenState::ShopRow& r : s.shops) {
        shops.push_back({r.cells[ColumnIndex(ShopColumn::kId)],
                         r.cells[ColumnIndex(ShopColumn::kName)],
                         r.cells[ColumnIndex(ShopColumn::kAutoUpdate)], r.checked});
      }
    });
    return shops;
  }
  std::string ReadCell(int row, ShopColumn column) override {
    std::string text;
    b_.Locked([&](State& s) {
      if (auto* r = At(s, row); r != nullptr) text = r->cells[ColumnIndex(column)];
    });
    return text;
  }
  void SetCells(int row, const CellTexts& cells) override {
    b_.Locked([&](State& s) {
      if (auto* r = At(s, row); r != nullptr) {
        memory_screen_detail::WriteCells(r->cells, cells);
        s.Event("shop-cells:" + std::to_string(row));
      }
    });
  }
  bool SetShopCells(std::string_view shop_id, const CellTexts& cells) override {
    bool found = false;
    b_.Locked([&](State& s) {
      for (MemoryScreenState::ShopRow& r : s.shops) {
        if (r.cells[ColumnIndex(ShopColumn::kId)] == shop_id) {
          memory_screen_detail::WriteCells(r.cells, cells);
          s.Event("shop-cells:" + std::string(shop_id));
          found = true;
          return;
        }
      }
    });
    return found;
  }
  void SetRowPicture(int, std::string_view) override {}
  bool IsChecked(int row) override {
    bool checked = false;
    b_.Locked([&](State& s) {
      if (auto* r = At(s, row); r != nullptr) checked = r->checked;
    });
    return checked;
  }
  void SetChecked(int row, bool checked) override {
    b_.Locked([&](State& s) {
      if (auto* r = At(s, row); r != nullptr) r->checked = checked;
    });
  }
  void SetAllChecked(bool checked) override {
    b_.Locked([&](State& s) {
      for (MemoryScreenState::ShopRow& r : s.shops) r.checked = checked;
    });
  }
  void DeleteRow(int row) override {
    b_.Locked([&](State& s) {
      if (At(s, row) != nullptr) {
        s.shops.erase(s.shops.begin() + row);
        s.Event("delete-shop-row:" + std::to_string(row));
      }
    });
  }
  void Clear() override {
    b_.Locked([](State& s) {
      s.shops.clear();
      s.Event("clear-shops");
    });
  }

 private:
  static MemoryScreenState::ShopRow* At(State& s, int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= s.shops.size()) return nullptr;
    return &s.shops[static_cast<std::size_t>(row)];
  }

  const MemoryScreenBinding<State>& b_;
};

template <typename State>
class MemoryItemList final : public ItemListPort {
 public:
  explicit MemoryItemList(const MemoryScreenBinding<State>& b) : b_(b) {}

  int RowCount() override {
    int n = 0;
    b_.Locked([&](State& s) { n = static_cast<int>(s.items.size()); });
    return n;
  }
  void Clear() override {
    b_.Locked([](State& s) {
      s.items.clear();
      s.item_row_by_id.clear();
      s.Event("clear-items");
    });
  }
  void AppendItemRows(const std::vector<ItemListRow>& rows) override {
    b_.Locked([&](State& s) {
      for (const ItemListRow& row : rows) {
        s.item_row_by_id.emplace(row.item_id, s.items.size());
        s.items.push_back(memory_screen_detail::NumberedCells(row, s.items.size()));
      }
      s.Event("item-rows:" + std::to_string(rows.size()));
    });
  }
  std::string ReadCell(int row, ItemColumn column) override {
    std::string text;
    b_.Locked([&](State& s) {
      if (row >= 0 && static_cast<std::size_t>(row) < s.items.size()) {
        text = s.items[static_cast<std::size_t>(row)][ColumnIndex(column)];
      }
    });
    return text;
  }
  bool SetItemCells(std::string_view item_id, const CellTexts& cells) override {
    bool found = false;
    b_.Locked([&](State& s) {
      const auto it = s.item_row_by_id.find(std::string(item_id));
      if (it == s.item_row_by_id.end()) return;
      memory_screen_detail::WriteCells(s.items[it->second], cells);
      s.Event("item-cells:" + std::string(item_id));
      found = true;
    });
    return found;
  }

 private:
  const MemoryScreenBinding<State>& b_;
};

// Every port of one run. `Observer` (a WorkerObserver) is the front's own, constructed from the
// run's binding.
template <typename State, typename Observer>
struct MemoryScreenPorts {
  // The ports of a run bound to `stop`; the pointer owns what backs them.
  static std::shared_ptr<const UiPorts> Make(State& state, std::stop_token stop) {
    auto run = std::make_shared<MemoryScreenPorts>(state, std::move(stop));
    return {run, &run->ports};
  }

  MemoryScreenPorts(State& state, std::stop_token stop)
      : binding(state, std::move(stop)),
        observer(binding),
        shop_list(binding),
        item_list(binding) {
    ports.observer = &observer;
    ports.shop_list = &shop_list;
    ports.item_list = &item_list;
  }
  MemoryScreenPorts(const MemoryScreenPorts&) = delete;
  MemoryScreenPorts& operator=(const MemoryScreenPorts&) = delete;

  MemoryScreenBinding<State> binding;
  Observer observer;
  MemoryShopList<State> shop_list;
  MemoryItemList<State> item_list;
  UiPorts ports;
};

}  // namespace qinghe
