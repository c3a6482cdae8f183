// The analysis tab's own handlers: quick range, future dates, copying the id, opening the page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QTreeView>
#include <QUrl>

#include "app/lists/analysis_tab.h"
#include "app/lists/list_columns.h"
#include "app/lists/list_table_model.h"
#include "app/main_window.h"
#include "support/gui/address_recorder.h"
#include "support/gui/gui_test_util.h"
#include "support/gui/list_cells.h"

namespace qinghe {
namespace {

using test::IndexOf;
using test::Q;

class AnalysisTabTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WireAnalysisTab(window_, QStringLiteral("https://item.taobao.com"));
    window_.SetRecentDays(30);
  }
  MainWindow window_;
};

// Each of the three quick-range entries is emitted in turn and must set the end box to today and
// the start box 30, 60 or 90 days earlier. The start box is first set to 2020-01-01 01:02:03, so a
// handler that left it alone would fail the date check.
TEST_F(AnalysisTabTest, QuickRangeSetsTheBoxesAndLoadsNothing) {
  const int days[] = {30, 60, 90};
  for (int index = 0; index < 3; ++index) {
    SCOPED_TRACE(index);
    window_.StartDateBox()->setDateTime(QDateTime(QDate(2020, 1, 1), QTime(1, 2, 3)));
    emit window_.QuickRange()->activated(index);
    const QDateTime start = window_.StartDateBox()->dateTime();
    const QDateTime end = window_.EndDateBox()->dateTime();
    EXPECT_EQ(end.date(), QDate::currentDate());
    EXPECT_EQ(start.date(), end.date().addDays(-days[index]));
    // Both boxes must carry the same time of day, allowing at most one second between them.
    EXPECT_LE(std::abs(start.time().secsTo(end.time())), 1);
  }
  // The item list is still empty after all three choices, so a quick range only fills the boxes
  // and never starts a load.
  EXPECT_EQ(window_.ItemList()->rowCount(), 0);
}

// Both date boxes are checked the same way. Tomorrow raises one OK-kind message and the box falls
// back to today's date, while other dates raise nothing.
TEST_F(AnalysisTabTest, TomorrowIsRefusedAndTodayAccepted) {
  for (QDateTimeEdit* box : {window_.StartDateBox(), window_.EndDateBox()}) {
    SCOPED_TRACE(box->objectName().toStdString());
    // The answer is queued before the change because the refusal is shown from inside setDateTime.
    window_.Messages().QueueAnswer(MessageAnswer::kOk);
    box->setDateTime(QDateTime::currentDateTime().addDays(1));
    EXPECT_EQ(window_.Messages().ShownTexts().last(), Q("不可以选择未来的时间"));
    EXPECT_EQ(window_.Messages().LastKind(), MessageKind::kOk);
    EXPECT_EQ(box->dateTime().date(), QDate::currentDate());

    // The message count is taken here so the two settings below can be shown to add none.
    const int shown = static_cast<int>(window_.Messages().ShownTexts().size());
    // 23:59 today is usually later than the current moment but still today's date, so it must be
    // accepted.
    box->setDateTime(QDateTime(QDate::currentDate(), QTime(23, 59, 0)));
    // A date 400 days back, outside even the 90-day range, is also accepted without a message.
    box->setDateTime(QDateTime::currentDateTime().addDays(-400));
    EXPECT_EQ(window_.Messages().ShownTexts().size(), shown);
  }
}

// Row 0 has an all-digit id and row 1 has an id with other characters. A click copies the current
// row's id. A double-click opens the base address plus the item path for digit ids only.
TEST_F(AnalysisTabTest, ClickCopiesTheIdAndDoubleClickOpensOnlyDigitIds) {
  std::vector<ListTableModel::Cells> rows(2);
  rows[0][kItemIdColumn] = QStringLiteral("6123456789");
  rows[1][kItemIdColumn] = QStringLiteral("61&x=javascript:1");
  window_.ItemList()->AppendRows(std::move(rows));
  QTreeView* view = window_.ItemListView();
  testing::AddressRecorder catcher;

  // The clipboard is preset so an untouched clipboard can be told apart from an empty copy.
  QApplication::clipboard()->setText(QStringLiteral("before"));
  CopyItemId(window_);  // no current row: clipboard unchanged
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));

  // The current cell is in the shop-name column, so the handlers must take the id from the row's
  // id column and not from the clicked cell.
  view->setCurrentIndex(IndexOf(*window_.ItemList(), 0, ItemColumn::kShopName));
  emit view->clicked(view->currentIndex());
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("6123456789"));
  emit view->doubleClicked(view->currentIndex());
  ASSERT_EQ(catcher.opened.size(), 1);
  EXPECT_EQ(catcher.opened[0],
            QUrl(QStringLiteral("https://item.taobao.com/item.htm?id=6123456789")));

  // The second row's id holds characters other than digits, so OpenItemPage returns false and
  // records no further address.
  view->setCurrentIndex(IndexOf(*window_.ItemList(), 1, ItemColumn::kShopName));
  EXPECT_FALSE(OpenItemPage(window_, QStringLiteral("https://item.taobao.com")));
  EXPECT_EQ(catcher.opened.size(), 1);
}

}  // namespace
}  // namespace qinghe
