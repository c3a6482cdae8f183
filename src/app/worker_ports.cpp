#include "app/worker_ports.h"

#include <QDateTimeEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <algorithm>
#include <functional>
#include <utility>
#include <variant>

#include "app/colour_button.h"
#include "app/lists/list_picture.h"
#include "app/lists/list_table_model.h"
#include "app/lists/shop_name_box.h"
#include "app/main_window.h"
#include "app/operation_log.h"
#include "app/ui_call.h"
#include "base/date_time.h"
#include "ports/list_columns.h"
#include "workflows/workflow_texts.h"

namespace qinghe {
namespace {

QString ToQ(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string ToStd(const QString& s) {
  return s.toStdString();
}

ListTableModel::CellList ToCellList(const CellTexts& cells) {
  ListTableModel::CellList out;
  out.reserve(cells.size());
  for (const CellText& cell : cells) out.emplace_back(cell.column, ToQ(cell.text));
  return out;
}

// A row's cells for the window's model, from the one mapping of ports/list_columns.h.
ListTableModel::Cells ToModelCells(const RowCells& mapped) {
  ListTableModel::Cells cells;
  static_assert(std::tuple_size_v<ListTableModel::Cells> == std::tuple_size_v<RowCells>);
  for (std::size_t i = 0; i < mapped.size(); ++i) cells[i] = ToQ(mapped[i]);
  return cells;
}

ListTableModel::Cells ShopCells(const ShopListRow& row) {
  return ToModelCells(ShopRowCells(row));
}

ListTableModel::Cells ItemCells(const ItemListRow& row) {
  return ToModelCells(ItemRowCells(row));
}

// What every port implementation shares: the window it acts on and the run's stop token.
class Bound {
 public:
  Bound(MainWindow& window, std::stop_token stop) : window_(window), stop_(std::move(stop)) {}

 protected:
  bool Stopped() const { return stop_.stop_requested(); }
  bool Call(std::function<void()> work) { return CallOnUiThread(&window_, stop_, std::move(work)); }

  MainWindow& window_;
  std::stop_token stop_;
};

// The run's events on the window's widgets: a log line goes to the log box, stamped when the
// worker sent it; a box is shown modally on the UI thread (and closes when the run's stop is
// requested); a progress change moves its bar.
class WindowObserver final : public WorkerObserver, Bound {
 public:
  using Bound::Bound;

  void OnEvent(const WorkerEvent& event) override {
    if (Stopped()) return;
    std::visit([this](const auto& e) { Show(e); }, event);
  }

 private:
  void Show(const LogMessage& line) {
    const std::string stamped = LogLine(line.message);  // stamped when sent, not when shown
    Call([&] { AppendLogLine(window_.LogBox(), stamped); });
  }
  void Show(const MessageBox& box) {
    const QString text = ToQ(box.text);
    MessageAnswer answer =
        box.kind == MessageKind::kYesNo ? MessageAnswer::kNo : MessageAnswer::kOk;
    Call([&] { answer = window_.Messages().Show(text, box.kind, stop_); });
    if (box.answer != nullptr) *box.answer = answer;
  }
  // The market's outcomes reach the window as boxes (workflows' RunReporter); none comes here.
  void Show(const MarketOutcome&) {}
  // 加载按钮 and 加载按钮1 show their worker's state in caption and colour; 加载按钮2 is disabled
  // while the shop list refreshes.
  void Show(const RunState& state) {
    if (state.kind == WorkerKind::kShopListRefresh) {
      Call([&] { window_.RefreshListButton()->setEnabled(!state.running); });
      return;
    }
    const std::optional<ButtonLook> look = ButtonLookOf(state.kind, state.running);
    if (!look) return;
    const QString caption = ToQ(look->caption);
    ColourButton* (MainWindow::*which)() const =
        state.kind == WorkerKind::kAddShop ? &MainWindow::AddShopButton : &MainWindow::UpdateButton;
    Call([&] {
      ColourButton* button = (window_.*which)();
      button->setText(caption);
      button->SetColour(look->colour);
    });
  }
  // A shop the search stored goes to the end of the shop list with its logo.
  void Show(const ShopAdded& added) {
    const QImage image = MakeListPicture(added.picture);  // decoded here, off the UI thread
    ListTableModel::Cells cells = ShopCells(added.row);
    Call([&] { window_.ShopList()->AppendRow(std::move(cells), image); });
  }
  // A bar with maximum 0 is shown with range 0..1 (Qt shows 0..0 as a busy animation); its
  // maximum then means full.
  void Show(const ProgressChange& change) {
    QProgressBar* (MainWindow::*which)() const =
        change.bar == ProgressBar::kShops ? &MainWindow::ShopProgress : &MainWindow::ItemProgress;
    Call([&] {
      QProgressBar* bar = (window_.*which)();
      switch (change.what) {
        case ProgressChange::What::kMaximum:
          bar->setRange(0, std::max(change.value, 0) == 0 ? 1 : change.value);
          if (change.value <= 0) bar->setValue(0);
          break;
        case ProgressChange::What::kPosition:
          bar->setValue(std::clamp(change.value, 0, bar->maximum()));
          break;
        case ProgressChange::What::kToMaximum:
          bar->setValue(bar->maximum());
          break;
      }
    });
  }
};

class QtShopList final : public ShopListPort, Bound {
 public:
  using Bound::Bound;

  void AppendShopRows(const std::vector<ShopListRow>& rows) override {
    if (Stopped() || rows.empty()) return;
    std::vector<ListTableModel::Cells> cells;
    cells.reserve(rows.size());
    for (const ShopListRow& row : rows) cells.push_back(ShopCells(row));
    Call([&] { Model()->AppendRows(std::move(cells)); });
  }
  int RowCount() override {
    int n = 0;
    Call([&] { n = Model()->rowCount(); });
    return n;
  }
  std::vector<ShopEntry> VisibleShops() override {
    std::vector<ShopEntry> shops;
    if (Stopped()) return shops;
    Call([&] {
      const ListTableModel* model = Model();
      const int n = model->rowCount();
      shops.reserve(static_cast<std::size_t>(n));
      for (int row = 0; row < n; ++row) {
        shops.push_back({ToStd(model->Cell(row, ColumnIndex(ShopColumn::kId))),
                         ToStd(model->Cell(row, ColumnIndex(ShopColumn::kName))),
                         ToStd(model->Cell(row, ColumnIndex(ShopColumn::kAutoUpdate))),
                         model->IsChecked(row)});
      }
    });
    return shops;
  }
  std::string ReadCell(int row, ShopColumn column) override {
    QString text;
    Call([&] { text = Model()->Cell(row, ColumnIndex(column)); });
    return ToStd(text);
  }
  void SetCells(int row, const CellTexts& cells) override {
    if (Stopped()) return;
    const auto list = ToCellList(cells);
    Call([&] { Model()->SetCells(row, list); });
  }
  bool SetShopCells(std::string_view shop_id, const CellTexts& cells) override {
    if (Stopped()) return false;
    const auto list = ToCellList(cells);
    const QString key = ToQ(shop_id);
    bool found = false;
    Call([&] { found = Model()->SetCells(Model()->FindRowByKey(key), list); });
    return found;
  }
  void SetRowPicture(int row, std::string_view picture) override {
    if (Stopped()) return;
    const QImage image = MakeListPicture(picture);
    Call([&] { Model()->SetRowPicture(row, image); });
  }
  bool IsChecked(int row) override {
    bool checked = false;
    Call([&] { checked = Model()->IsChecked(row); });
    return checked;
  }
  void SetChecked(int row, bool checked) override {
    Call([&] { Model()->SetChecked(row, checked); });
  }
  void SetAllChecked(bool checked) override {
    Call([&] { Model()->SetAllChecked(checked); });
  }
  void DeleteRow(int row) override {
    Call([&] { Model()->RemoveRow(row); });
  }
  void Clear() override {
    Call([&] { Model()->Clear(); });
  }

 private:
  ListTableModel* Model() const { return window_.ShopList(); }
};

class QtItemList final : public ItemListPort, Bound {
 public:
  using Bound::Bound;

  int RowCount() override {
    int n = 0;
    Call([&] { n = Model()->rowCount(); });
    return n;
  }
  void Clear() override {
    Call([&] { Model()->Clear(); });
  }
  void AppendItemRows(const std::vector<ItemListRow>& rows) override {
    if (Stopped() || rows.empty()) return;
    std::vector<ListTableModel::Cells> cells;
    cells.reserve(rows.size());
    for (const ItemListRow& row : rows) cells.push_back(ItemCells(row));
    Call([&] { Model()->AppendRows(std::move(cells)); });
  }
  std::string ReadCell(int row, ItemColumn column) override {
    QString text;
    Call([&] { text = Model()->Cell(row, ColumnIndex(column)); });
    return ToStd(text);
  }
  bool SetItemCells(std::string_view item_id, const CellTexts& cells) override {
    if (Stopped()) return false;
    const auto list = ToCellList(cells);
    const QString key = ToQ(item_id);
    bool found = false;
    Call([&] { found = Model()->SetCells(Model()->FindRowByKey(key), list); });
    return found;
  }

 private:
  ListTableModel* Model() const { return window_.ItemList(); }
};

// The shop names box, the shop chooser and the date boxes, read when a handler starts a run.
class WindowInputs final : public ScreenInputs, Bound {
 public:
  using Bound::Bound;
  std::string ShopNames() override {
    QString text;
    Call([&] { text = window_.ShopNames()->toPlainText(); });
    return ToStd(text);
  }
  std::optional<std::string> SelectedShopId() override {
    std::optional<std::string> id;
    Call([&] { id = window_.SelectedShopId(); });
    return id;
  }
  DateRange AnalysisDates() override {
    DateRange range;
    Call([&] {
      const QString form = QStringLiteral("yyyy-MM-dd HH:mm:ss");
      range.start = ToStd(window_.StartDateBox()->dateTime().toString(form));
      range.end = ToStd(window_.EndDateBox()->dateTime().toString(form));
    });
    return range;
  }
};

}  // namespace

struct WorkerPorts::Impl {
  Impl(MainWindow& w, const std::stop_token& s)
      : observer(w, s), shop_list(w, s), item_list(w, s), inputs(w, s) {}

  WindowObserver observer;
  QtShopList shop_list;
  QtItemList item_list;
  WindowInputs inputs;
};

WorkerPorts::WorkerPorts(MainWindow& window, const std::stop_token& stop)
    : impl_(std::make_unique<Impl>(window, stop)) {
  ports_.observer = &impl_->observer;
  ports_.shop_list = &impl_->shop_list;
  ports_.item_list = &impl_->item_list;
  ports_.inputs = &impl_->inputs;
}

WorkerPorts::~WorkerPorts() = default;

}  // namespace qinghe
