// Navigation buttons, the selection bar, the growing shop-name box and the menu's check items.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include "app/lists/list_table_model.h"
#include "app/lists/shop_name_box.h"
#include "app/main_window.h"
#include "support/gui/gui_test_util.h"

namespace qinghe {
namespace {

using test::Find;
using test::Q;

// Each test gets a fresh MainWindow, shown and activated in SetUp. The focus checks below wait for
// the box to gain or lose focus, which needs the window to be active.
class NavigationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.show();
    window_.activateWindow();
    // An ASSERT in SetUp ends the test before any click if the window never becomes exposed, so no
    // check runs against a window that is not on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }

  // The bar's geometry is in its parent's coordinates, and the tests compare exact rectangles, so
  // any layout change to the bar shows up here.
  QRect BarRect() { return Find<QLabel>(&window_, "导航选中图片框1")->geometry(); }
  int CurrentTab() { return Find<QTabWidget>(&window_, "选择夹1")->currentIndex(); }

  MainWindow window_;
};

// The bar follows the current tab. It sits at x 7 under the first button and x 130 under the
// second, a step of 123, with width 120 and height 2 kept. Clicking the current button again, or
// 超级按钮3, leaves both tab and bar where they were.
TEST_F(NavigationTest, ButtonsSwitchTabsAndMoveTheBar) {
  EXPECT_EQ(CurrentTab(), 0);
  EXPECT_EQ(BarRect(), QRect(7, 47, 120, 2));

  auto* second = Find<QPushButton>(&window_, "超级按钮2");
  QTest::mouseClick(second, Qt::LeftButton);
  EXPECT_EQ(CurrentTab(), 1);
  EXPECT_EQ(BarRect(), QRect(130, 47, 120, 2));
  QTest::mouseClick(second, Qt::LeftButton);  // twice: still there
  EXPECT_EQ(CurrentTab(), 1);
  EXPECT_EQ(BarRect(), QRect(130, 47, 120, 2));

  QTest::mouseClick(Find<QPushButton>(&window_, "超级按钮3"), Qt::LeftButton);  // no handler
  EXPECT_EQ(CurrentTab(), 1);
  EXPECT_EQ(BarRect(), QRect(130, 47, 120, 2));

  QTest::mouseClick(Find<QPushButton>(&window_, "超级按钮1"), Qt::LeftButton);
  EXPECT_EQ(CurrentTab(), 0);
  EXPECT_EQ(BarRect(), QRect(7, 47, 120, 2));
}

TEST_F(NavigationTest, ShopNameBoxGrowsAboveTheListAndKeepsItsLines) {
  auto* box = Find<ShopNameBox>(&window_, "店铺名称编辑框");
  QTreeView* list = window_.ShopListView();
  EXPECT_EQ(box->height(), 25);

  // Focus arrives through the event loop, hence the spin. With focus the box grows from height 25
  // to 185 and keeps x 70, y 7 and width 240.
  QTest::mouseClick(box->viewport(), Qt::LeftButton);
  ASSERT_TRUE(test::SpinUntil([&] { return box->hasFocus(); }));
  EXPECT_EQ(box->geometry(), QRect(70, 7, 240, 185));
  // Drawn above the list it now covers: the widget at a covered point is the box.
  const QPoint covered = box->mapTo(box->parentWidget(), QPoint(100, 120));
  // The check below only means something if the sampled point really lies over the list, so it is
  // asserted first.
  ASSERT_TRUE(list->geometry().contains(covered));
  QWidget* top = box->parentWidget()->childAt(covered);
  EXPECT_TRUE(top == box || box->isAncestorOf(top));

  // Each Return starts a new line. The text "A\nB\nC" must survive the box shrinking back when it
  // loses focus.
  QTest::keyClicks(box, QStringLiteral("A"));
  QTest::keyClick(box, Qt::Key_Return);
  QTest::keyClicks(box, QStringLiteral("B"));
  QTest::keyClick(box, Qt::Key_Return);
  QTest::keyClicks(box, QStringLiteral("C"));

  // A click at 400,400 inside the list's viewport moves focus away from the box, which then
  // returns to height 25.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(400, 400));
  ASSERT_TRUE(test::SpinUntil([&] { return !box->hasFocus(); }));
  EXPECT_EQ(box->geometry(), QRect(70, 7, 240, 25));
  EXPECT_EQ(box->toPlainText(), QStringLiteral("A\nB\nC"));
}

// The list holds focus before the double click, so the box passes from unfocused to focused and
// expanded, with its two lines cleared.
TEST_F(NavigationTest, DoubleClickEmptiesTheBoxAndLeavesItExpanded) {
  auto* box = Find<ShopNameBox>(&window_, "店铺名称编辑框");
  box->setPlainText(QStringLiteral("店铺一\n店铺二"));
  window_.ShopListView()->setFocus();
  QTest::mouseDClick(box->viewport(), Qt::LeftButton);
  ASSERT_TRUE(test::SpinUntil([&] { return box->hasFocus(); }));
  EXPECT_TRUE(box->toPlainText().isEmpty());
  EXPECT_EQ(box->height(), 185);
}

TEST_F(NavigationTest, MenuChecksAndUnchecksEveryRow) {
  ListTableModel* model = window_.ShopList();
  // Three empty rows with only row 1 checked: select-all must check rows 0 and 2 as well, not just
  // flip each state. The actions are taken by menu position, so reordering the menu breaks these
  // tests.
  model->AppendRows({ListTableModel::Cells{}, ListTableModel::Cells{}, ListTableModel::Cells{}});
  model->SetChecked(1, true);

  const QList<QAction*> actions = Find<QMenu>(&window_, "店铺菜单")->actions();
  actions[0]->trigger();  // 全选店铺
  EXPECT_EQ(model->CheckedRows(), (std::vector<int>{0, 1, 2}));
  actions[2]->trigger();  // 修改选中: nothing
  EXPECT_EQ(model->CheckedRows(), (std::vector<int>{0, 1, 2}));
  actions[1]->trigger();  // 取消全选店铺
  EXPECT_TRUE(model->CheckedRows().empty());
}

TEST_F(NavigationTest, DataMenuItemsAreAnnounced) {
  int on = 0, off = 0, remove = 0;
  // Actions 3, 4 and 5 are checked only through the signals they emit. Triggering action 4 twice
  // counts twice, so a repeat is not suppressed.
  QObject::connect(&window_, &MainWindow::enableAutoUpdateRequested, [&] { ++on; });
  QObject::connect(&window_, &MainWindow::disableAutoUpdateRequested, [&] { ++off; });
  QObject::connect(&window_, &MainWindow::deleteCheckedRequested, [&] { ++remove; });
  const QList<QAction*> actions = Find<QMenu>(&window_, "店铺菜单")->actions();
  actions[3]->trigger();
  actions[4]->trigger();
  actions[4]->trigger();
  actions[5]->trigger();
  EXPECT_EQ(on, 1);
  EXPECT_EQ(off, 2);
  EXPECT_EQ(remove, 1);
}

TEST_F(NavigationTest, RightClickInTheListOpensTheMenu) {
  auto* menu = Find<QMenu>(&window_, "店铺菜单");
  QTreeView* list = window_.ShopListView();
  // A right click on empty space of the list.
  emit list->customContextMenuRequested(QPoint(300, 300));
  ASSERT_TRUE(test::SpinUntil([&] { return menu->isVisible(); }));
  menu->close();
}

}  // namespace
}  // namespace qinghe
