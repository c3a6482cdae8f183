/*
 * Builds the main window's widgets by hand at fixed pixel positions. Three navigation buttons with
 * painted icons sit above a tab control whose headers are hidden, so only those buttons switch its
 * two pages. The monitoring page holds the shop list, worker buttons, a row for extra controls and
 * the operation log. The analysis page holds the item list, a date range and a shop chooser. Both
 * lists are tree views over ListTableModel and sort on header clicks; the shop list's right-click
 * menu either sets all checks or emits request signals.
 */
#include "app/main_window.h"

#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <stop_token>

#include "app/colour_button.h"
#include "app/lists/list_columns.h"
#include "app/lists/list_picture.h"
#include "app/lists/list_sorting.h"
#include "app/lists/list_table_model.h"
#include "app/lists/shop_name_box.h"
#include "app/operation_log.h"
#include "app/ui_call.h"
#include "base/date_time.h"

namespace qinghe {
namespace {

// Converts by explicit length, so a view that does not end in a null byte is read correctly.
QString Text(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Sets the object name and absolute geometry and returns the same pointer with its own type, so
// creating, naming and placing fit in one expression.
template <typename W>
W* Place(W* widget, const char* name, int x, int y, int w, int h) {
  widget->setObjectName(QString::fromUtf8(name));
  widget->setGeometry(x, y, w, h);
  return widget;
}

// Makes a label that draws only its text, so the page behind it shows through.
QLabel* TransparentLabel(QWidget* parent, const char* name, const char* caption, int x, int y,
                         int w, int h) {
  auto* label = Place(new QLabel(QString::fromUtf8(caption), parent), name, x, y, w, h);
  label->setAttribute(Qt::WA_TranslucentBackground);
  label->setAutoFillBackground(false);
  return label;
}

enum class NavIconKind { kShops, kAnalysis, kChart };

// Small icons of the three navigation buttons, drawn here.
QIcon NavIcon(NavIconKind kind) {
  // Drawn on a transparent 16×16 pixmap; p.end() finishes the painting before QIcon takes the
  // pixmap.
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const QColor teal(0, 128, 128);
  const QColor orange(255, 128, 0);
  switch (kind) {
    case NavIconKind::kShops:
      p.setBrush(orange);
      p.drawRect(QRectF(2, 3, 12, 3));
      p.setBrush(teal);
      p.drawRect(QRectF(3, 7, 10, 7));
      break;
    case NavIconKind::kAnalysis:
      p.setBrush(teal);
      p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
      // The pen is set only after the circle, so the circle has no outline and only the line from
      // 9.5,9.5 to 14,14 is stroked.
      p.setPen(QPen(orange, 2.5, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
      break;
    case NavIconKind::kChart:
      p.setBrush(teal);
      p.drawRect(QRectF(2, 9, 3, 5));
      p.drawRect(QRectF(6.5, 5, 3, 9));
      p.setBrush(orange);
      p.drawRect(QRectF(11, 2, 3, 12));
      break;
  }
  p.end();
  return QIcon(pixmap);
}

QPushButton* NavButton(QWidget* parent, const char* name, const char* caption, NavIconKind icon,
                       int x) {
  // All three buttons share y 11, width 120 and height 30. Their x values step by 123 (7, 130,
  // 253), leaving 3 pixels between buttons.
  auto* button = Place(new QPushButton(NavIcon(icon), QString::fromUtf8(caption), parent), name, x,
                       11, 120, 30);
  button->setFlat(true);
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

QTreeView* ListView(QWidget* parent, const char* name, ListTableModel* model, int x, int y, int w,
                    int h) {
  // A tree view used as a flat table: no root decoration or expansion, whole rows selected one at
  // a time, and no editing in place.
  auto* view = Place(new QTreeView(parent), name, x, y, w, h);
  view->setModel(model);
  view->setRootIsDecorated(false);
  view->setItemsExpandable(false);
  view->setUniformRowHeights(true);  // one height for all rows keeps 10,000 rows fast
  view->setIconSize(QSize(kListPictureSize, kListPictureSize));
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setAllColumnsShowFocus(true);
  view->setAlternatingRowColors(true);
  QHeaderView* header = view->header();
  // The last section does not stretch, so the widths from the column table are kept exactly.
  // Sections cannot be moved, so view column c stays model column c.
  header->setStretchLastSection(false);
  header->setSectionsClickable(true);
  header->setSectionsMovable(false);
  const auto& columns = model->Columns();
  for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
    const int width = columns[static_cast<std::size_t>(c)].width;
    // A width of 0 in the model's column table hides the column; any other value is its width in
    // pixels.
    if (width == 0) {
      view->setColumnHidden(c, true);  // holds data, not seen
    } else {
      view->setColumnWidth(c, width);
    }
  }
  return view;
}

QProgressBar* MakeProgressBar(QWidget* parent, const char* name, int x, int y, int w, int h) {
  auto* bar = Place(new QProgressBar(parent), name, x, y, w, h);
  bar->setTextVisible(false);
  // Range 0–100, so callers set a percentage. No text is drawn on the 7-pixel-high bars.
  bar->setRange(0, 100);
  bar->setValue(0);
  return bar;
}

QDateTimeEdit* DateBox(QWidget* parent, const char* name, int x, int y) {
  auto* box = Place(new QDateTimeEdit(parent), name, x, y, 120, 20);
  // Only the date is shown, but the box still holds a full date-time, and SetRecentDays sets one.
  box->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  box->setCalendarPopup(true);
  box->setTimeSpec(Qt::LocalTime);
  return box;
}

// The monitoring tab's row of further controls: from after 加载按钮2 (which ends at 601) to the
// right edge of 分组框1 (948 + 295).
constexpr int kMonitorRowLeft = 608;
// The row is 1243 − 608 = 635 pixels wide.
constexpr int kMonitorRowRight = 1243;

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QWidget(parent, Qt::Window), messages_(this) {
  setObjectName(QStringLiteral("MainWindow"));
  setWindowTitle(QStringLiteral("青禾店铺上新监控"));
  move(50, 50);
  resize(kDesignedWidth, kDesignedHeight);

  // Only the shop model has check boxes, which the menu's select-all items set. Both models must
  // exist before BuildFrame, because ListView reads their columns.
  shop_model_ = new ListTableModel(ShopListColumns(), /*checkable=*/true, kShopIdColumn,
                                   kShopLogoColumn, this);
  item_model_ = new ListTableModel(ItemListColumns(), /*checkable=*/false, kItemIdColumn,
                                   kItemPictureColumn, this);
  // The order matters: BuildShopMenu connects to shop_view_, which BuildFrame creates, and
  // SelectMonitorTab uses the navigation buttons and tabs made there.
  BuildFrame();
  BuildShopMenu();
  SelectMonitorTab();

  // A click on a column header sorts that list (both lists alike).
  connect(shop_view_->header(), &QHeaderView::sectionClicked, this,
          [this](int column) { SortListByColumn(*shop_model_, *shop_view_, column); });
  connect(item_view_->header(), &QHeaderView::sectionClicked, this,
          [this](int column) { SortListByColumn(*item_model_, *item_view_, column); });
}

MainWindow::~MainWindow() = default;

void MainWindow::BuildFrame() {
  nav_monitor_ = NavButton(this, "超级按钮1", "监控店铺", NavIconKind::kShops, 7);
  nav_analysis_ = NavButton(this, "超级按钮2", "店铺新品分析", NavIconKind::kAnalysis, 130);
  nav_chart_ = NavButton(this, "超级按钮3", "分析图表", NavIconKind::kChart, 253);

  // A 2-pixel teal strip under the navigation buttons, 120 wide like them. MoveSelectionBar slides
  // it under the chosen button.
  selection_bar_ = Place(new QLabel(this), "导航选中图片框1", 7, 47, 120, 2);
  selection_bar_->setAutoFillBackground(true);
  QPalette bar_palette = selection_bar_->palette();
  bar_palette.setColor(QPalette::Window, QColor(0, 128, 128));
  selection_bar_->setPalette(bar_palette);

  // A menu control with nothing in it yet.
  super_menu_ = Place(new QToolButton(this), "超级菜单1", 1056, 16, 40, 32);
  super_menu_->setPopupMode(QToolButton::InstantPopup);
  super_menu_->setMenu(new QMenu(super_menu_));
  super_menu_->setAutoRaise(true);

  // Parented to the window rather than a page, so it is visible on both pages.
  login_button_ =
      Place(new QPushButton(QStringLiteral("登陆淘宝账户"), this), "加载按钮3", 1139, 16, 91, 26);

  tabs_ = Place(new QTabWidget(this), "选择夹1", 0, 56, 1248, 600);
  // The navigation buttons switch the pages; the tab headers are not shown, so the pages cover
  // the whole control and their children sit at their designed places.
  tabs_->setDocumentMode(true);
  tabs_->tabBar()->hide();
  // The pages are created without a parent; addTab reparents them to the tab control.
  auto* monitor_page = new QWidget();
  monitor_page->setObjectName(QStringLiteral("监控店铺页"));
  auto* analysis_page = new QWidget();
  analysis_page->setObjectName(QStringLiteral("店铺新品分析页"));
  tabs_->addTab(monitor_page, QStringLiteral("监控店铺"));
  tabs_->addTab(analysis_page, QStringLiteral("店铺新品分析"));
  BuildMonitorPage(monitor_page);
  BuildAnalysisPage(analysis_page);

  connect(nav_monitor_, &QPushButton::clicked, this, &MainWindow::SelectMonitorTab);
  connect(nav_analysis_, &QPushButton::clicked, this, &MainWindow::SelectAnalysisTab);
}

void MainWindow::BuildMonitorPage(QWidget* page) {
  refresh_button_ =
      Place(new ColourButton(QStringLiteral("刷新监控列表"), page), "加载按钮2", 510, 7, 91, 26);
  log_frame_ =
      Place(new QGroupBox(QStringLiteral("程序操作记录"), page), "分组框1", 948, 37, 295, 530);
  log_box_ = Place(new QPlainTextEdit(log_frame_), "操作记录编辑框", 7, 18, 277, 504);
  SetUpOperationLog(log_box_);

  update_button_ =
      Place(new ColourButton(Text(kUpdateIdleCaption), page), "加载按钮1", 413, 7, 91, 26);
  update_button_->SetColour(kColourOrange);
  // The worker buttons sit at x 317, 413 and 510, each 91 wide, with gaps of 5 and 6 pixels; the
  // last one ends at 601.
  add_button_ =
      Place(new ColourButton(Text(kAddShopIdleCaption), page), "加载按钮", 317, 7, 91, 26);
  add_button_->SetColour(kColourTeal);

  shop_names_ =
      Place(new ShopNameBox(page), "店铺名称编辑框", 70, 7, 240, ShopNameBox::kCollapsedHeight);
  // 59 wide, so the label ends where the name box begins instead of under its first 2 pixels.
  TransparentLabel(page, "透明标签1", "店铺名称：", 11, 8, 59, 24);
  // Spans under both the list and the log frame, from 7 to 1243.
  shop_progress_ = MakeProgressBar(page, "进度条1", 7, 569, 1236, 7);
  shop_view_ = ListView(page, "店铺列表框", shop_model_, 7, 43, 937, 524);
  shop_view_->setContextMenuPolicy(Qt::CustomContextMenu);
  // The name box is created before the list but must be drawn above it when it grows.
  shop_names_->raise();

  // The further controls share one row from after 加载按钮2 to the right edge of the log frame,
  // at the worker buttons' height; a stretch after the last keeps each at its preferred width.
  monitor_controls_ = Place(new QWidget(page), "扩展控件栏", kMonitorRowLeft, 7,
                            kMonitorRowRight - kMonitorRowLeft, 26);
  auto* row = new QHBoxLayout(monitor_controls_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  // The stretch is the layout's last item from the start, and AddMonitorControl inserts in front
  // of it.
  row->addStretch(1);
}

void MainWindow::AddMonitorControl(QWidget* control) {
  // This relies on BuildMonitorPage having set a QHBoxLayout on monitor_controls_. count() - 1 is
  // the index of the stretch, so controls appear left to right in call order. For example, with
  // one control added count() is 2, and the next control goes in at index 1.
  auto* row = static_cast<QHBoxLayout*>(monitor_controls_->layout());
  control->setParent(monitor_controls_);
  row->insertWidget(row->count() - 1, control);  // before the closing stretch
  // A widget given a new parent stays hidden until shown, even when that parent is visible.
  control->show();
}

void MainWindow::BuildAnalysisPage(QWidget* page) {
  Place(new QPushButton(QStringLiteral("生成图表"), page), "推广计划加载数据按钮3", 1050, 17, 88,
        20);
  item_view_ = ListView(page, "宝贝列表框", item_model_, 6, 44, 1236, 524);
  item_progress_ = MakeProgressBar(page, "进度条2", 6, 570, 1236, 7);
  Place(new QPushButton(QStringLiteral("导出数据"), page), "推广计划加载数据按钮2", 957, 18, 88,
        20);
  analysis_button_ = Place(new QPushButton(QStringLiteral("获取刷新数据"), page),
                           "推广计划加载数据按钮1", 864, 18, 88, 20);
  TransparentLabel(page, "透明标签5", "开始时间：", 341, 15, 56, 24);
  start_date_ = DateBox(page, "近期数据日期框1", 397, 18);
  TransparentLabel(page, "透明标签8", "结束时间：", 525, 15, 56, 24);
  end_date_ = DateBox(page, "近期数据日期框2", 581, 18);
  TransparentLabel(page, "透明标签9", "快速选择：", 710, 19, 56, 16);
  quick_range_ = Place(new QComboBox(page), "推广计划快速选择组合框", 772, 19, 86, 20);
  quick_range_->addItems(
      {QStringLiteral("过去30天"), QStringLiteral("过去60天"), QStringLiteral("过去90天")});
  // Index -1 leaves the box empty until the user picks a range.
  quick_range_->setCurrentIndex(-1);
  reload_shops_button_ =
      Place(new QPushButton(QStringLiteral("刷新"), page), "加载按钮4", 272, 15, 61, 21);
  shop_chooser_ = Place(new QComboBox(page), "组合框1", 69, 16, 200, 16);
  TransparentLabel(page, "透明标签2", "店铺名称：", 8, 18, 56, 16);
}

void MainWindow::BuildShopMenu() {
  shop_menu_ = new QMenu(this);
  shop_menu_->setObjectName(QStringLiteral("店铺菜单"));
  QAction* check_all = shop_menu_->addAction(QStringLiteral("全选店铺"));
  QAction* uncheck_all = shop_menu_->addAction(QStringLiteral("取消全选店铺"));
  shop_menu_->addAction(QStringLiteral("修改选中"));  // does nothing
  QAction* auto_on = shop_menu_->addAction(QStringLiteral("自动下载"));
  QAction* auto_off = shop_menu_->addAction(QStringLiteral("取消自动下载"));
  QAction* remove = shop_menu_->addAction(QStringLiteral("删除选中店铺"));

  connect(check_all, &QAction::triggered, this, [this] { shop_model_->SetAllChecked(true); });
  connect(uncheck_all, &QAction::triggered, this, [this] { shop_model_->SetAllChecked(false); });
  connect(auto_on, &QAction::triggered, this, &MainWindow::enableAutoUpdateRequested);
  connect(auto_off, &QAction::triggered, this, &MainWindow::disableAutoUpdateRequested);
  connect(remove, &QAction::triggered, this, &MainWindow::deleteCheckedRequested);

  // A right click anywhere in the list (on a row or on empty space) opens the menu at the mouse.
  connect(shop_view_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    // pos is in viewport coordinates, so it is mapped from the viewport, not from the view, to
    // place the menu at the mouse.
    shop_menu_->popup(shop_view_->viewport()->mapToGlobal(pos));
  });
}

void MainWindow::MoveSelectionBar(QWidget* under) {
  // Only x and width follow the button; y 47 and the height of 2 stay as they are.
  selection_bar_->setGeometry(under->x(), selection_bar_->y(), under->width(),
                              selection_bar_->height());
}

void MainWindow::SelectMonitorTab() {
  MoveSelectionBar(nav_monitor_);
  tabs_->setCurrentIndex(0);
}

void MainWindow::SelectAnalysisTab() {
  MoveSelectionBar(nav_analysis_);
  tabs_->setCurrentIndex(1);
}

void MainWindow::WriteLog(std::string_view message) {
  const std::string line = LogLine(message);
  // The line is formatted by LogLine on the calling thread and appended on the UI thread. A
  // default stop_token can never be stopped.
  CallOnUiThread(this, std::stop_token{}, [this, &line] { AppendLogLine(log_box_, line); });
}

void MainWindow::FillShopChooser(const std::vector<ShopComboEntry>& shops) {
  shop_chooser_->clear();
  shop_combo_ids_.clear();
  // Entry 0 is 全部 with id "0", so shop_combo_ids_[k] matches combo index k. For example, combo
  // index 3 is shops[2].
  shop_combo_ids_.push_back("0");
  shop_chooser_->addItem(QStringLiteral("全部"), 0);
  for (const ShopComboEntry& shop : shops) {
    shop_chooser_->addItem(Text(shop.name));
    shop_combo_ids_.push_back(shop.id);
  }
  shop_chooser_->setCurrentIndex(0);
}

std::optional<std::string> MainWindow::SelectedShopId() const {
  const int k = shop_chooser_->currentIndex();
  // An empty chooser or no selection (index -1) gives nullopt; choosing 全部 gives "0".
  if (k < 0 || k >= static_cast<int>(shop_combo_ids_.size())) return std::nullopt;
  return shop_combo_ids_[static_cast<std::size_t>(k)];
}

void MainWindow::SetRecentDays(int days) {
  const QDateTime now = QDateTime::currentDateTime();
  // For example, days 30 at 14:00 gives a start at 14:00 thirty days earlier. The time part is
  // kept even though only the date is shown.
  start_date_->setDateTime(now.addDays(-days));
  end_date_->setDateTime(now);
}

}  // namespace qinghe
