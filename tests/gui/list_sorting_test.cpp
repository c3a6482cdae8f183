// Sorting the lists by a header click: alternation, marks, mended keys, rows moving whole.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTest>
#include <QTreeView>

#include "app/lists/list_columns.h"
#include "app/lists/list_sorting.h"
#include "app/lists/list_table_model.h"
#include "app/main_window.h"
#include "support/gui/gui_test_util.h"

namespace qinghe {
namespace {

using test::Q;

// Builds a shop row with only its id and columns 7, 8 and 11 set. In the shop list's column table
// these are today's count, yesterday's count and the time monitoring was added.
ListTableModel::Cells Shop(const char* id, const char* today, const char* yesterday,
                           const char* added) {
  ListTableModel::Cells cells;
  cells[kShopIdColumn] = QString::fromUtf8(id);
  cells[7] = QString::fromUtf8(today);
  cells[8] = QString::fromUtf8(yesterday);
  cells[11] = QString::fromUtf8(added);
  return cells;
}

// Reads one column from top to bottom in the model's current row order, so a sort result can be
// compared as a list.
QStringList Column(const ListTableModel& model, int column) {
  QStringList out;
  for (int r = 0; r < model.rowCount(); ++r) out << model.Cell(r, column);
  return out;
}

// Returns the horizontal header text, which is where the sort mark is appended.
QString Title(const ListTableModel& model, int column) {
  return model.headerData(column, Qt::Horizontal).toString();
}

// Today's counts are a=3, b=12, c=7. The first click sorts them descending to b, c, a and marks
// the header ↓. The second click reverses this to a, c, b with ↑. Clicking column 8 (yesterday: 0,
// 5, 9) starts descending as c, b, a and takes the mark away from column 7.
TEST(ListSortingTest, ClicksAlternateAndOneColumnCarriesTheMark) {
  MainWindow window;
  ListTableModel& model = *window.ShopList();
  QTreeView& view = *window.ShopListView();
  model.AppendRows({Shop("a", "3", "0", ""), Shop("b", "12", "5", ""), Shop("c", "7", "9", "")});

  SortListByColumn(model, view, 7);
  EXPECT_EQ(Column(model, kShopIdColumn), QStringList({Q("b"), Q("c"), Q("a")}));
  EXPECT_EQ(Title(model, 7), Q("今日上新↓"));
  SortListByColumn(model, view, 7);
  EXPECT_EQ(Column(model, kShopIdColumn), QStringList({Q("a"), Q("c"), Q("b")}));
  EXPECT_EQ(Title(model, 7), Q("今日上新↑"));
  SortListByColumn(model, view, 8);
  EXPECT_EQ(Column(model, kShopIdColumn), QStringList({Q("c"), Q("b"), Q("a")}));
  EXPECT_EQ(Title(model, 7), Q("今日上新"));
  EXPECT_EQ(Title(model, 8), Q("昨日上新↓"));
}

// A header click reaches the sort through the view. Times sort newest first: a (2024-03-01), c
// (2024-02-29), b (2023-12-31). Row b starts at index 1 with a blue picture, a check and the
// current index, and all of these must follow it to index 2.
TEST(ListSortingTest, HeaderClickSortsThroughTheViewKeepingChecksPicturesAndHighlight) {
  MainWindow window;
  window.show();
  ListTableModel& model = *window.ShopList();
  QTreeView& view = *window.ShopListView();
  model.AppendRows({Shop("a", "", "", "2024-03-01 08:00:00"),
                    Shop("b", "", "", "2023-12-31 23:59:59"),
                    Shop("c", "", "", "2024-02-29 10:00:00")});
  QImage logo(50, 50, QImage::Format_ARGB32_Premultiplied);
  logo.fill(Qt::blue);
  model.SetRowPicture(1, logo);
  model.SetChecked(1, true);
  view.setCurrentIndex(model.index(1, 1));

  view.header()->sectionClicked(11);  // 添加监控时间: chronological, newest first
  EXPECT_EQ(Column(model, kShopIdColumn), QStringList({Q("a"), Q("c"), Q("b")}));
  EXPECT_TRUE(model.IsChecked(2));
  EXPECT_EQ(model.RowPicture(2).toImage().pixelColor(25, 25), QColor(Qt::blue));
  // Column zero still reads 2, b's number from before the sort, so row numbers are not renumbered
  // by a sort.
  EXPECT_EQ(model.Cell(2, 0), QStringLiteral("2"));  // its row number went with it
  EXPECT_EQ(view.currentIndex().row(), 2);
}

// Sales with the ten-thousand unit sort by value, so 1.2万+ counts as 12000 and ranks above 9999.
// The empty cell stays last in both directions: descending gives 1.2万+, 9999, 300, empty and
// ascending gives 300, 9999, 1.2万+, empty.
TEST(ListSortingTest, SalesWithTenThousandsSortAsNumbers) {
  MainWindow window;
  ListTableModel& model = *window.ItemList();
  std::vector<ListTableModel::Cells> rows(4);
  const char* sales[] = {"9999", "1.2万+", "", "300"};
  for (int i = 0; i < 4; ++i) {
    rows[static_cast<std::size_t>(i)][kItemIdColumn] = QString::number(i);
    rows[static_cast<std::size_t>(i)][6] = QString::fromUtf8(sales[i]);
  }
  model.AppendRows(std::move(rows));
  SortListByColumn(model, *window.ItemListView(), 6);
  EXPECT_EQ(Column(model, 6), QStringList({Q("1.2万+"), Q("9999"), Q("300"), Q("")}));
  SortListByColumn(model, *window.ItemListView(), 6);
  EXPECT_EQ(Column(model, 6), QStringList({Q("300"), Q("9999"), Q("1.2万+"), Q("")}));
}

// Sorting an empty list still marks column 6 as descending and adds no rows.
TEST(ListSortingTest, AnEmptyListOnlyChangesTheMark) {
  MainWindow window;
  SortListByColumn(*window.ShopList(), *window.ShopListView(), 6);
  EXPECT_EQ(Title(*window.ShopList(), 6), Q("新品数量↓"));
  EXPECT_EQ(window.ShopList()->rowCount(), 0);
}

}  // namespace
}  // namespace qinghe
