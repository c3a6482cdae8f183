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
  void Show(const ShopListCleared&) {
    Call([&] { window_.ShopList()->Clear(); });
  }
  void Show(const ShopRowsAdded& added) {
    if (added.rows.empty()) return;
    std::vector<ListTableModel::Cells> cells;  // made here, off the UI thread
    cells.reserve(added.rows.size());
    for (const ShopListRow& row : added.rows) cells.push_back(ShopCells(row));
    Call([&] { window_.ShopList()->AppendRows(std::move(cells)); });
  }
  // Rows are found by their key (the shop or item id), wherever a sort has moved them.
  void Show(const ShopWalked& walked) {
    SetCellsOf(window_.ShopList(), walked.shop_id,
               ShopCountCells(walked.counts, walked.refreshed_time));
  }
  void Show(const ShopAutoUpdateShown& shown) {
    SetCellsOf(window_.ShopList(), shown.shop_id, {{ShopColumn::kAutoUpdate, shown.value}});
  }
  void Show(const ShopRemoved& removed) {
    const QString key = ToQ(removed.shop_id);
    Call([&] {
      ListTableModel* model = window_.ShopList();
      model->RemoveRow(model->FindRowByKey(key));
    });
  }
  void Show(const ShopChecksSet& checks) {
    Call([&] { window_.ShopList()->SetAllChecked(checks.checked); });
  }
  void Show(const ItemListCleared&) {
    Call([&] { window_.ItemList()->Clear(); });
  }
  void Show(const ItemRowsAdded& added) {
    if (added.rows.empty()) return;
    std::vector<ListTableModel::Cells> cells;
    cells.reserve(added.rows.size());
    for (const ItemListRow& row : added.rows) cells.push_back(ItemCells(row));
    Call([&] { window_.ItemList()->AppendRows(std::move(cells)); });
  }
  void Show(const ItemCellsChanged& changed) {
    SetCellsOf(window_.ItemList(), changed.item_id, changed.cells);
  }

  void SetCellsOf(ListTableModel* model, std::string_view key_text, const CellTexts& cells) {
    const auto list = ToCellList(cells);
    const QString key = ToQ(key_text);
    Call([&] { model->SetCells(model->FindRowByKey(key), list); });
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
  std::vector<ShopEntry> VisibleShops() override {
    std::vector<ShopEntry> shops;
    Call([&] {
      const ListTableModel* model = window_.ShopList();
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
  Impl(MainWindow& w, const std::stop_token& s) : observer(w, s), inputs(w, s) {}

  WindowObserver observer;
  WindowInputs inputs;
};

WorkerPorts::WorkerPorts(MainWindow& window, const std::stop_token& stop)
    : impl_(std::make_unique<Impl>(window, stop)) {
  ports_.observer = &impl_->observer;
  ports_.inputs = &impl_->inputs;
}

WorkerPorts::~WorkerPorts() = default;

}  // namespace qinghe
