#include "cli/console_screen.h"

#include <utility>

#include "web/date_time.h"
#include "web/text_helpers.h"

namespace qinghe {

struct ConsoleScreen::State {
  struct Button {
    std::string caption;
    std::uint32_t colour = 0;
    bool enabled = true;
  };

  std::FILE* err = nullptr;
  std::mutex mutex;

  std::vector<ShopRow> shops;
  std::deque<Cells> items;  // grows without moving what it holds: lists can be long
  std::unordered_map<std::string, std::size_t> item_row_by_id;  // first row of each item id
  std::string shop_names;
  std::optional<std::string> selected_shop = std::string("0");
  DateRange dates;
  Button add_button{"添加店铺监控", kColourTeal, true};
  Button update_button{"更新数据", kColourOrange, true};
  Button refresh_button{"刷新监控列表", 0, true};

  void Print(std::string_view line) const {
    std::fwrite(line.data(), 1, line.size(), err);
    std::fflush(err);
  }
};

namespace {

using State = ConsoleScreen::State;
using Cells = ConsoleScreen::Cells;

// One run's access to the screen: every call takes the lock and does nothing once the run's
// stop was requested.
class Binding {
 public:
  Binding(State& state, std::stop_token stop) : state_(state), stop_(std::move(stop)) {}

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

bool ValidColumn(int column) {
  return column >= 0 && column < ShopListPort::kColumnCount;
}

// Column 0 (the row number) belongs to the list.
void WriteCells(Cells& row, const CellTexts& cells) {
  for (const CellText& cell : cells) {
    if (cell.column > 0 && ValidColumn(cell.column)) {
      row[static_cast<std::size_t>(cell.column)] = cell.text;
    }
  }
}

Cells ShopCells(const ShopListRow& row, std::size_t index) {
  return {std::to_string(index + 1),
          row.name,
          row.area,
          row.total_sold,
          row.id,
          row.logo,
          row.all_count,
          row.today_count,
          row.yesterday_count,
          row.week_count,
          row.auto_update,
          row.added_time,
          row.refreshed_time};
}

Cells ItemCells(const ItemListRow& row, std::size_t index) {
  return {std::to_string(index + 1),
          row.item_id,
          row.title,
          row.shop_name,
          row.price,
          row.price_text,
          row.sell_count,
          row.review_count,
          row.fav_count,
          row.days,
          row.time,
          row.refreshed_time,
          row.picture_address};
}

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

class ConsoleShopList final : public ShopListPort {
 public:
  explicit ConsoleShopList(const Binding& b) : b_(b) {}

  void AppendShopRow(const ShopListRow& row, std::string_view) override {
    b_.Locked([&](State& s) { s.shops.push_back({ShopCells(row, s.shops.size()), false}); });
  }
  int RowCount() override {
    int n = 0;
    b_.Locked([&](State& s) { n = static_cast<int>(s.shops.size()); });
    return n;
  }
  void AppendShopRows(const std::vector<ShopListRow>& rows) override {
    b_.Locked([&](State& s) {
      for (const ShopListRow& row : rows)
        s.shops.push_back({ShopCells(row, s.shops.size()), false});
    });
  }
  std::string ReadCell(int row, int column) override {
    std::string text;
    b_.Locked([&](State& s) {
      if (auto* r = At(s, row); r != nullptr && ValidColumn(column)) {
        text = r->cells[static_cast<std::size_t>(column)];
      }
    });
    return text;
  }
  void SetCell(int row, int column, std::string_view text) override {
    SetCells(row, {{column, std::string(text)}});
  }
  void SetCells(int row, const CellTexts& cells) override {
    b_.Locked([&](State& s) {
      if (auto* r = At(s, row); r != nullptr) WriteCells(r->cells, cells);
    });
  }
  bool SetShopCells(std::string_view shop_id, const CellTexts& cells) override {
    bool found = false;
    b_.Locked([&](State& s) {
      for (ConsoleScreen::ShopRow& r : s.shops) {
        if (r.cells[4] == shop_id) {
          WriteCells(r.cells, cells);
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
      for (ConsoleScreen::ShopRow& r : s.shops) r.checked = checked;
    });
  }
  void DeleteRow(int row) override {
    b_.Locked([&](State& s) {
      if (At(s, row) != nullptr) s.shops.erase(s.shops.begin() + row);
    });
  }
  void Clear() override {
    b_.Locked([](State& s) { s.shops.clear(); });
  }

 private:
  static ConsoleScreen::ShopRow* At(State& s, int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= s.shops.size()) return nullptr;
    return &s.shops[static_cast<std::size_t>(row)];
  }
  const Binding& b_;
};

class ConsoleItemList final : public ItemListPort {
 public:
  explicit ConsoleItemList(const Binding& b) : b_(b) {}

  int RowCount() override {
    int n = 0;
    b_.Locked([&](State& s) { n = static_cast<int>(s.items.size()); });
    return n;
  }
  void Clear() override {
    b_.Locked([](State& s) {
      s.items.clear();
      s.item_row_by_id.clear();
    });
  }
  void AppendItemRows(const std::vector<ItemListRow>& rows) override {
    b_.Locked([&](State& s) {
      for (const ItemListRow& row : rows) {
        s.item_row_by_id.emplace(row.item_id, s.items.size());
        s.items.push_back(ItemCells(row, s.items.size()));
      }
    });
  }
  std::string ReadCell(int row, int column) override {
    std::string text;
    b_.Locked([&](State& s) {
      if (row >= 0 && static_cast<std::size_t>(row) < s.items.size() && ValidColumn(column)) {
        text = s.items[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
      }
    });
    return text;
  }
  bool SetItemCells(std::string_view item_id, const CellTexts& cells) override {
    bool found = false;
    b_.Locked([&](State& s) {
      const auto it = s.item_row_by_id.find(std::string(item_id));
      if (it == s.item_row_by_id.end()) return;
      WriteCells(s.items[it->second], cells);
      found = true;
    });
    return found;
  }

 private:
  const Binding& b_;
};

// The command line shows no progress.
class NoProgress final : public ProgressPort {
 public:
  void SetMaximum(int) override {}
  void SetPosition(int) override {}
  void SetPositionToMaximum() override {}
};

class ConsoleButton final : public ButtonPort {
 public:
  ConsoleButton(const Binding& b, State::Button State::*button) : b_(b), button_(button) {}
  std::string Caption() override {
    std::string caption;
    b_.Locked([&](State& s) { caption = (s.*button_).caption; });
    return caption;
  }
  void SetCaption(std::string_view caption) override {
    b_.Locked([&](State& s) { (s.*button_).caption = caption; });
  }
  void SetColour(std::uint32_t colorref) override {
    b_.Locked([&](State& s) { (s.*button_).colour = colorref; });
  }
  void SetEnabled(bool enabled) override {
    b_.Locked([&](State& s) { (s.*button_).enabled = enabled; });
  }

 private:
  const Binding& b_;
  State::Button State::*button_;
};

class ConsoleInputs final : public TextBoxPort, public ShopComboPort, public DateRangePort {
 public:
  explicit ConsoleInputs(const Binding& b) : b_(b) {}
  std::string Text() override {
    std::string text;
    b_.Locked([&](State& s) { text = s.shop_names; });
    return text;
  }
  void FillShops(const std::vector<ShopComboEntry>&) override {}
  std::optional<std::string> SelectedShopId() override {
    std::optional<std::string> id;
    b_.Locked([&](State& s) { id = s.selected_shop; });
    return id;
  }
  DateRange ReadDateRange() override {
    DateRange range;
    b_.Locked([&](State& s) { range = s.dates; });
    return range;
  }

 private:
  const Binding& b_;
};

// Every port of one run.
struct RunPorts {
  RunPorts(State& state, std::stop_token stop)
      : binding(state, std::move(stop)),
        log(binding),
        messages(binding),
        shop_list(binding),
        item_list(binding),
        add_button(binding, &State::add_button),
        update_button(binding, &State::update_button),
        refresh_button(binding, &State::refresh_button),
        inputs(binding) {
    ports.log = &log;
    ports.messages = &messages;
    ports.shop_list = &shop_list;
    ports.shop_progress = &shop_progress;
    ports.add_button = &add_button;
    ports.update_button = &update_button;
    ports.refresh_button = &refresh_button;
    ports.shop_names = &inputs;
    ports.item_list = &item_list;
    ports.item_progress = &item_progress;
    ports.shop_combo = &inputs;
    ports.analysis_dates = &inputs;
  }
  RunPorts(const RunPorts&) = delete;
  RunPorts& operator=(const RunPorts&) = delete;

  Binding binding;
  ConsoleLog log;
  ConsoleMessages messages;
  ConsoleShopList shop_list;
  ConsoleItemList item_list;
  NoProgress shop_progress;
  NoProgress item_progress;
  ConsoleButton add_button;
  ConsoleButton update_button;
  ConsoleButton refresh_button;
  ConsoleInputs inputs;
  UiPorts ports;
};

}  // namespace

ConsoleScreen::ConsoleScreen(std::FILE* err) : state_(std::make_unique<State>()) {
  state_->err = err;
}

ConsoleScreen::~ConsoleScreen() = default;

std::shared_ptr<const UiPorts> ConsoleScreen::MakePorts(std::stop_token stop) {
  auto run = std::make_shared<RunPorts>(*state_, std::move(stop));
  return {run, &run->ports};
}

void ConsoleScreen::StopUnderLock(const std::function<void()>& stop) {
  std::lock_guard lock(state_->mutex);
  stop();
}

void ConsoleScreen::SetShopNames(std::string text) {
  std::lock_guard lock(state_->mutex);
  state_->shop_names = std::move(text);
}

void ConsoleScreen::SetSelectedShop(std::optional<std::string> shop_id) {
  std::lock_guard lock(state_->mutex);
  state_->selected_shop = std::move(shop_id);
}

void ConsoleScreen::SetDateRange(DateRange range) {
  std::lock_guard lock(state_->mutex);
  state_->dates = std::move(range);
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

bool ConsoleScreen::CheckShop(std::string_view shop_id) {
  std::lock_guard lock(state_->mutex);
  bool found = false;
  for (ShopRow& row : state_->shops) {
    if (TrimText(row.cells[4]) == shop_id) {
      row.checked = true;
      found = true;
    }
  }
  return found;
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
