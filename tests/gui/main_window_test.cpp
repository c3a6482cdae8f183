// The window's controls: names, kinds, captions and designed places; list columns; the menu.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>

#include "app/colour_button.h"
#include "app/lists/list_table_model.h"
#include "app/main_window.h"
#include "support/gui/gui_test_util.h"
#include "support/gui/list_cells.h"

namespace qinghe {
namespace {

using test::Find;
using test::IndexOf;
using test::Q;

// One expected control. x, y, w and h are its rectangle in the coordinates of the control named by
// parent, which may be an ancestor further up than its direct parent.
struct ControlCase {
  const char* name;
  const char* kind;     // Qt class the control is (or derives from)
  const char* caption;  // nullptr: no caption to check
  const char* parent;   // the control whose coordinates the place is given in
  int x, y, w, h;
};

// The first test checks every entry. Parent "MainWindow" stands for the window itself, and any
// other parent is found by object name. Controls on both tab pages are placed relative to the tab
// widget, not to their page.
const ControlCase kControls[] = {
    {"超级按钮1", "QPushButton", "监控店铺", "MainWindow", 7, 11, 120, 30},
    {"超级按钮2", "QPushButton", "店铺新品分析", "MainWindow", 130, 11, 120, 30},
    {"超级按钮3", "QPushButton", "分析图表", "MainWindow", 253, 11, 120, 30},
    {"导航选中图片框1", "QLabel", nullptr, "MainWindow", 7, 47, 120, 2},
    {"超级菜单1", "QToolButton", nullptr, "MainWindow", 1056, 16, 40, 32},
    {"加载按钮3", "QPushButton", "登陆淘宝账户", "MainWindow", 1139, 16, 91, 26},
    {"选择夹1", "QTabWidget", nullptr, "MainWindow", 0, 56, 1248, 600},
    // Tab 0 "监控店铺"
    {"加载按钮2", "QPushButton", "刷新监控列表", "选择夹1", 510, 7, 91, 26},
    {"分组框1", "QGroupBox", "程序操作记录", "选择夹1", 948, 37, 295, 530},
    {"操作记录编辑框", "QPlainTextEdit", nullptr, "分组框1", 7, 18, 277, 504},
    {"加载按钮1", "QPushButton", "更新数据", "选择夹1", 413, 7, 91, 26},
    {"加载按钮", "QPushButton", "添加店铺监控", "选择夹1", 317, 7, 91, 26},
    {"店铺名称编辑框", "QPlainTextEdit", nullptr, "选择夹1", 70, 7, 240, 25},
    {"透明标签1", "QLabel", "店铺名称：", "选择夹1", 11, 8, 59, 24},
    {"进度条1", "QProgressBar", nullptr, "选择夹1", 7, 569, 1236, 7},
    {"店铺列表框", "QTreeView", nullptr, "选择夹1", 7, 43, 937, 524},
    // Tab 1 "店铺新品分析"
    {"推广计划加载数据按钮3", "QPushButton", "生成图表", "选择夹1", 1050, 17, 88, 20},
    {"宝贝列表框", "QTreeView", nullptr, "选择夹1", 6, 44, 1236, 524},
    {"进度条2", "QProgressBar", nullptr, "选择夹1", 6, 570, 1236, 7},
    {"推广计划加载数据按钮2", "QPushButton", "导出数据", "选择夹1", 957, 18, 88, 20},
    {"推广计划加载数据按钮1", "QPushButton", "获取刷新数据", "选择夹1", 864, 18, 88, 20},
    {"透明标签5", "QLabel", "开始时间：", "选择夹1", 341, 15, 56, 24},
    {"近期数据日期框1", "QDateTimeEdit", nullptr, "选择夹1", 397, 18, 120, 20},
    {"透明标签8", "QLabel", "结束时间：", "选择夹1", 525, 15, 56, 24},
    {"近期数据日期框2", "QDateTimeEdit", nullptr, "选择夹1", 581, 18, 120, 20},
    {"透明标签9", "QLabel", "快速选择：", "选择夹1", 710, 19, 56, 16},
    {"推广计划快速选择组合框", "QComboBox", nullptr, "选择夹1", 772, 19, 86, 20},
    {"加载按钮4", "QPushButton", "刷新", "选择夹1", 272, 15, 61, 21},
    {"组合框1", "QComboBox", nullptr, "选择夹1", 69, 16, 200, 16},
    {"透明标签2", "QLabel", "店铺名称：", "选择夹1", 8, 18, 56, 16},
};

// Buttons and labels give their text, a group box gives its title, and any other kind gives an
// empty string. Entries with a null caption are never compared.
QString CaptionOf(const QWidget* w) {
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
  if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
  if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
  return {};
}

// The window must have its title and a size of 1257×706. Each table entry must then be found by
// object name, inherit its kind, show its caption if one is given and sit at its exact rectangle.
TEST(MainWindowTest, EveryControlHasItsNameKindCaptionAndDesignedPlace) {
  MainWindow window;
  EXPECT_EQ(window.windowTitle(), Q("青禾店铺上新监控"));
  EXPECT_EQ(window.size(), QSize(1257, 706));

  for (const ControlCase& c : kControls) {
    SCOPED_TRACE(c.name);
    const QWidget* w = Find(&window, c.name);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->inherits(c.kind)) << w->metaObject()->className();
    if (c.caption) {
      EXPECT_EQ(CaptionOf(w), Q(c.caption));
    }

    // The literal "MainWindow" is compared as text, because the window itself is not looked up by
    // name.
    const QWidget* parent = std::string_view(c.parent) == "MainWindow"
                                ? static_cast<const QWidget*>(&window)
                                : Find(&window, c.parent);
    ASSERT_NE(parent, nullptr);
    // The parent must be an ancestor, because mapTo is only valid along the widget's parent chain.
    ASSERT_TRUE(parent->isAncestorOf(w));
    // A direct child reports pos(). A deeper control maps its origin up to the named parent, so a
    // control on a tab page includes the page's offset inside the tab widget.
    const QPoint place = w->parentWidget() == parent ? w->pos() : w->mapTo(parent, QPoint(0, 0));
    EXPECT_EQ(QRect(place, w->size()), QRect(c.x, c.y, c.w, c.h));
  }
}

// The tab widget has exactly two pages, and the listed controls must belong to page 0 (monitoring)
// or page 1 (analysis).
TEST(MainWindowTest, ControlsSitOnTheirTabPages) {
  MainWindow window;
  auto* tabs = Find<QTabWidget>(&window, "选择夹1");
  ASSERT_EQ(tabs->count(), 2);
  EXPECT_EQ(tabs->tabText(0), Q("监控店铺"));
  EXPECT_EQ(tabs->tabText(1), Q("店铺新品分析"));
  for (const char* name : {"加载按钮2", "分组框1", "店铺列表框", "店铺名称编辑框", "进度条1"}) {
    EXPECT_TRUE(tabs->widget(0)->isAncestorOf(Find(&window, name))) << name;
  }
  for (const char* name : {"宝贝列表框", "组合框1", "近期数据日期框1", "进度条2", "加载按钮4"}) {
    EXPECT_TRUE(tabs->widget(1)->isAncestorOf(Find(&window, name))) << name;
  }
}

// Colours are stored with red in the low byte, green in the middle and blue in the high byte. So
// 0x808000 is (0, 128, 128), 0x0080FF is (255, 128, 0) and 0x0000FF is pure red. The two worker
// buttons start in the first two colours.
TEST(MainWindowTest, WorkerButtonsStartIdleInTheirColours) {
  MainWindow window;
  auto* add = Find<ColourButton>(&window, "加载按钮");
  auto* update = Find<ColourButton>(&window, "加载按钮1");
  ASSERT_TRUE(add && update);
  EXPECT_EQ(add->Colour(), 0x808000u);
  EXPECT_EQ(update->Colour(), 0x0080FFu);
  EXPECT_EQ(ColourFromColorRef(0x808000), QColor(0, 128, 128));
  EXPECT_EQ(ColourFromColorRef(0x0080FF), QColor(255, 128, 0));
  EXPECT_EQ(ColourFromColorRef(0x0000FF), QColor(255, 0, 0));
  // The colour shows in every state: normal, hover and focus.
  add->SetColour(0x0000FF);
  // After SetColour the style sheet carries the colour as #ff0000 and has both :hover and :focus
  // rules.
  EXPECT_TRUE(add->styleSheet().contains(QStringLiteral("#ff0000")));
  EXPECT_TRUE(add->styleSheet().contains(QStringLiteral(":hover")));
  EXPECT_TRUE(add->styleSheet().contains(QStringLiteral(":focus")));
}

// A width of 0 means the column must be hidden rather than drawn zero pixels wide.
struct ColumnCase {
  const char* title;
  int width;
};

// The model must have exactly as many columns as listed. Each header text must match, and each
// column is either hidden (width 0) or visible at exactly the given width.
void ExpectColumns(const QTreeView* view, const std::vector<ColumnCase>& expected) {
  ASSERT_EQ(view->model()->columnCount(), static_cast<int>(expected.size()));
  for (int c = 0; c < static_cast<int>(expected.size()); ++c) {
    SCOPED_TRACE(expected[static_cast<std::size_t>(c)].title);
    EXPECT_EQ(view->model()->headerData(c, Qt::Horizontal).toString(),
              Q(expected[static_cast<std::size_t>(c)].title));
    const int width = expected[static_cast<std::size_t>(c)].width;
    if (width == 0) {
      EXPECT_TRUE(view->isColumnHidden(c));
    } else {
      EXPECT_FALSE(view->isColumnHidden(c));
      EXPECT_EQ(view->columnWidth(c), width);
    }
  }
}

// The shop list has 13 columns with indexes 3 to 5 hidden. The item list has 16 columns with only
// index 12 hidden. The sorting tests rely on these indexes, for example shop columns 7, 8, 11 and
// item column 6.
TEST(MainWindowTest, ListsHaveTheirColumnsAndWidths) {
  MainWindow window;
  ExpectColumns(Find<QTreeView>(&window, "店铺列表框"), {{"主图", 100},
                                                         {"店铺名称", 200},
                                                         {"发货地", 100},
                                                         {"添加时总销量", 0},
                                                         {"店铺id", 0},
                                                         {"图片地址", 0},
                                                         {"新品数量", 100},
                                                         {"今日上新", 100},
                                                         {"昨日上新", 100},
                                                         {"最近7日上新", 150},
                                                         {"是否更新", 100},
                                                         {"添加监控时间", 200},
                                                         {"上次刷新时间", 200}});
  ExpectColumns(Find<QTreeView>(&window, "宝贝列表框"), {{"主图", 120},
                                                         {"宝贝id", 120},
                                                         {"宝贝标题", 300},
                                                         {"店铺名称", 150},
                                                         {"原价", 80},
                                                         {"促销价", 80},
                                                         {"销量", 80},
                                                         {"评价", 80},
                                                         {"收藏", 80},
                                                         {"距离今天", 100},
                                                         {"上架时间", 200},
                                                         {"上次刷新时间", 200},
                                                         {"图片地址", 0},
                                                         {"7日销量变化", 100},
                                                         {"7日收藏变化", 100},
                                                         {"7日评价变化", 100}});
}

// The icon size is 50×50 and a laid-out row is at least 50 pixels high. The window is shown first
// so the view has row geometry for visualRect.
TEST(MainWindowTest, RowsAreTallEnoughForTheirPictures) {
  MainWindow window;
  window.ShopList()->AppendRows({ListTableModel::Cells{}});
  window.show();
  QTreeView* view = window.ShopListView();
  EXPECT_EQ(view->iconSize(), QSize(50, 50));
  EXPECT_GE(view->visualRect(IndexOf(*window.ShopList(), 0, ShopColumn::kName)).height(), 50);
}

// The order is fixed because the flow tests trigger actions by index: 4 turns automatic download
// off and 5 deletes the checked shops.
TEST(MainWindowTest, ShopMenuHasItsSixItemsInOrder) {
  MainWindow window;
  auto* menu = Find<QMenu>(&window, "店铺菜单");
  ASSERT_NE(menu, nullptr);
  QStringList texts;
  for (QAction* a : menu->actions()) texts << a->text();
  EXPECT_EQ(texts, QStringList({Q("全选店铺"), Q("取消全选店铺"), Q("修改选中"), Q("自动下载"),
                                Q("取消自动下载"), Q("删除选中店铺")}));
}

// Entries 0, 1 and 2 are the 30, 60 and 90 days that the analysis tab's quick-range test expects
// for each index.
TEST(MainWindowTest, QuickRangeOffersThreeRanges) {
  MainWindow window;
  auto* quick = Find<QComboBox>(&window, "推广计划快速选择组合框");
  ASSERT_EQ(quick->count(), 3);
  EXPECT_EQ(quick->itemText(0), Q("过去30天"));
  EXPECT_EQ(quick->itemText(1), Q("过去60天"));
  EXPECT_EQ(quick->itemText(2), Q("过去90天"));
}

}  // namespace
}  // namespace qinghe
