#include "workflows/support/recording_screen.h"

#include <utility>

namespace qinghe::testing {

struct RecordingScreen::State {
  mutable std::mutex mutex;
  std::vector<std::string> log;
  std::vector<Message> messages;
  std::deque<MessageAnswer> answers;
  std::vector<ShopRow> shops;
  std::vector<Cells> items;
  Button add_button{"添加店铺监控", kColourTeal, true};
  Button update_button{"更新数据", kColourOrange, true};
  Button refresh_button{"刷新监控列表", 0, true};
  Progress shop_progress;
  Progress item_progress;
  std::string shop_names;
  std::optional<std::string> selected_shop = std::string("0");
  DateRange dates;
  std::vector<std::string> events;
  std::uint64_t effects = 0;

  void Event(std::string text) {
    events.push_back(std::move(text));
    ++effects;
  }
};

namespace {

using State = RecordingScreen::State;
using Cells = RecordingScreen::Cells;

class Binding {
 public:
  Binding(State& s, std::stop_token stop) : s_(s), stop_(std::move(stop)) {}
  template <typename Work>
  bool Locked(Work work) const {
    std::lock_guard lock(s_.mutex);
    if (stop_.stop_requested()) return false;
    work(s_);
    return true;
  }

 private:
  State& s_;
  std::stop_token stop_;
};

bool ValidColumn(int c) {
  return c >= 0 && c < 13;
}

void Write(Cells& row, const CellTexts& cells) {
  for (const CellText& cell : cells) {
    if (cell.column > 0 && ValidColumn(cell.column)) {
      row[static_cast<std::size_t>(cell.column)] = cell.text;
    }
  }
}

Cells ShopCells(const ShopListRow& r, std::size_t index) {
  return {std::to_string(index + 1),
          r.name,
          r.area,
          r.total_sold,
          r.id,
          r.logo,
          r.all_count,
          r.today_count,
          r.yesterday_count,
          r.week_count,
          r.auto_update,
          r.added_time,
          r.refreshed_time};
}

Cells ItemCells(const ItemListRow& r, std::size_t index) {
  return {std::to_string(index + 1),
          r.item_id,
          r.title,
          r.shop_name,
          r.price,
          r.price_text,
          r.sell_count,
          r.review_count,
          r.fav_count,
          r.days,
          r.time,
          r.refreshed_time,
          r.picture_address};
}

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

class ShopList final : public ShopListPort {
 public:
  explicit ShopList(const Binding& b) : b_(b) {}
  void AppendShopRow(const ShopListRow& row, std::string_view) override { AppendShopRows({row}); }
  int RowCount() override {
    int n = 0;
    b_.Locked([&](State& s) { n = static_cast<int>(s.shops.size()); });
    return n;
  }
  void AppendShopRows(const std::vector<ShopListRow>& rows) override {
    b_.Locked([&](State& s) {
      for (const auto& r : rows) s.shops.push_back({ShopCells(r, s.shops.size()), false});
      s.Event("shop-rows:" + std::to_string(rows.size()));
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
      if (auto* r = At(s, row); r != nullptr) {
        Write(r->cells, cells);
        s.Event("shop-cells:" + std::to_string(row));
      }
    });
  }
  bool SetShopCells(std::string_view id, const CellTexts& cells) override {
    bool found = false;
    b_.Locked([&](State& s) {
      for (auto& r : s.shops) {
        if (r.cells[4] == id) {
          Write(r.cells, cells);
          s.Event("shop-cells:" + std::string(id));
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
      for (auto& r : s.shops) r.checked = checked;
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
  static RecordingScreen::ShopRow* At(State& s, int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= s.shops.size()) return nullptr;
    return &s.shops[static_cast<std::size_t>(row)];
  }
  const Binding& b_;
};

class ItemList final : public ItemListPort {
 public:
  explicit ItemList(const Binding& b) : b_(b) {}
  int RowCount() override {
    int n = 0;
    b_.Locked([&](State& s) { n = static_cast<int>(s.items.size()); });
    return n;
  }
  void Clear() override {
    b_.Locked([](State& s) {
      s.items.clear();
      s.Event("clear-items");
    });
  }
  void AppendItemRows(const std::vector<ItemListRow>& rows) override {
    b_.Locked([&](State& s) {
      for (const auto& r : rows) s.items.push_back(ItemCells(r, s.items.size()));
      s.Event("item-rows:" + std::to_string(rows.size()));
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
  bool SetItemCells(std::string_view id, const CellTexts& cells) override {
    bool found = false;
    b_.Locked([&](State& s) {
      for (auto& r : s.items) {
        if (r[1] == id) {
          Write(r, cells);
          s.Event("item-cells:" + std::string(id));
          found = true;
          return;
        }
      }
    });
    return found;
  }

 private:
  const Binding& b_;
};

class ProgressBar final : public ProgressPort {
 public:
  ProgressBar(const Binding& b, RecordingScreen::Progress State::*bar) : b_(b), bar_(bar) {}
  void SetMaximum(int maximum) override {
    b_.Locked([&](State& s) {
      (s.*bar_).maximum = maximum;
      ++s.effects;
    });
  }
  void SetPosition(int position) override {
    b_.Locked([&](State& s) {
      (s.*bar_).position = position;
      ++s.effects;
    });
  }
  void SetPositionToMaximum() override {
    b_.Locked([&](State& s) {
      (s.*bar_).position = (s.*bar_).maximum;
      ++s.effects;
    });
  }

 private:
  const Binding& b_;
  RecordingScreen::Progress State::*bar_;
};

class ButtonImpl final : public ButtonPort {
 public:
  ButtonImpl(const Binding& b, RecordingScreen::Button State::*button) : b_(b), button_(button) {}
  std::string Caption() override {
    std::string c;
    b_.Locked([&](State& s) { c = (s.*button_).caption; });
    return c;
  }
  void SetCaption(std::string_view caption) override {
    b_.Locked([&](State& s) {
      (s.*button_).caption = caption;
      s.Event("caption:" + std::string(caption));
    });
  }
  void SetColour(std::uint32_t colour) override {
    b_.Locked([&](State& s) {
      (s.*button_).colour = colour;
      ++s.effects;
    });
  }
  void SetEnabled(bool enabled) override {
    b_.Locked([&](State& s) {
      (s.*button_).enabled = enabled;
      s.Event(enabled ? "enabled" : "disabled");
    });
  }

 private:
  const Binding& b_;
  RecordingScreen::Button State::*button_;
};

class Inputs final : public TextBoxPort, public ShopComboPort, public DateRangePort {
 public:
  explicit Inputs(const Binding& b) : b_(b) {}
  std::string Text() override {
    std::string t;
    b_.Locked([&](State& s) { t = s.shop_names; });
    return t;
  }
  void FillShops(const std::vector<ShopComboEntry>&) override {}
  std::optional<std::string> SelectedShopId() override {
    std::optional<std::string> id;
    b_.Locked([&](State& s) { id = s.selected_shop; });
    return id;
  }
  DateRange ReadDateRange() override {
    DateRange r;
    b_.Locked([&](State& s) { r = s.dates; });
    return r;
  }

 private:
  const Binding& b_;
};

struct RunPorts {
  RunPorts(State& s, std::stop_token stop)
      : binding(s, std::move(stop)),
        log(binding),
        messages(binding),
        shops(binding),
        items(binding),
        shop_progress(binding, &State::shop_progress),
        item_progress(binding, &State::item_progress),
        add_button(binding, &State::add_button),
        update_button(binding, &State::update_button),
        refresh_button(binding, &State::refresh_button),
        inputs(binding) {
    ports.log = &log;
    ports.messages = &messages;
    ports.shop_list = &shops;
    ports.shop_progress = &shop_progress;
    ports.add_button = &add_button;
    ports.update_button = &update_button;
    ports.refresh_button = &refresh_button;
    ports.shop_names = &inputs;
    ports.item_list = &items;
    ports.item_progress = &item_progress;
    ports.shop_combo = &inputs;
    ports.analysis_dates = &inputs;
  }
  RunPorts(const RunPorts&) = delete;
  RunPorts& operator=(const RunPorts&) = delete;

  Binding binding;
  Log log;
  Messages messages;
  ShopList shops;
  ItemList items;
  ProgressBar shop_progress;
  ProgressBar item_progress;
  ButtonImpl add_button;
  ButtonImpl update_button;
  ButtonImpl refresh_button;
  Inputs inputs;
  UiPorts ports;
};

}  // namespace

RecordingScreen::RecordingScreen() : state_(std::make_unique<State>()) {
  ui_ = MakePorts({});
}

RecordingScreen::~RecordingScreen() = default;

std::shared_ptr<const UiPorts> RecordingScreen::MakePorts(std::stop_token stop) {
  auto run = std::make_shared<RunPorts>(*state_, std::move(stop));
  return {run, &run->ports};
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
  return state_->items;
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
