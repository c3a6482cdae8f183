/*
 * Free functions behind the analysis tab's controls: quick date ranges, refusing future dates,
 * copying the current item's id and opening its item page. WireAnalysisTab connects them to the
 * window's widgets, and each handler reads the window afresh when its signal fires.
 */
#include "app/lists/analysis_tab.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QTreeView>
#include <QUrl>

#include "app/lists/list_columns.h"
#include "app/lists/list_table_model.h"
#include "app/main_window.h"

namespace qinghe {
namespace {

QString CurrentItemId(MainWindow& window) {
  const QModelIndex current = window.ItemListView()->currentIndex();
  // Without a current row the id is empty, which OpenItemPageOf then refuses.
  if (!current.isValid()) return {};
  return window.ItemList()->Cell(current.row(), kItemIdColumn);
}

// Accepts only ASCII digits 0 to 9 and refuses an empty text, so "123" passes while "12a" and ""
// fail.
bool AllDigits(const QString& text) {
  if (text.isEmpty()) return false;
  for (QChar c : text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  }
  return true;
}

}  // namespace

int QuickRangeDays(int index) {
  switch (index) {
    case 0:
      return 30;
    case 1:
      return 60;
    case 2:
      return 90;
    default:
      return 0;
  }
}

void ApplyQuickRange(MainWindow& window, int index) {
  // Index 1 gives 60 days; an index past 2 gives 0 and leaves both boxes untouched.
  const int days = QuickRangeDays(index);
  if (days > 0) window.SetRecentDays(days);
}

void CheckDateBox(MainWindow& window, QDateTimeEdit* box) {
  const QDate chosen = box->dateTime().date();
  // daysTo is negative only for a date after today: tomorrow gives -1 and is refused, while today
  // gives 0 and is kept.
  if (chosen.daysTo(QDate::currentDate()) >= 0) return;
  window.Messages().Show(QStringLiteral("不可以选择未来的时间"), MessageKind::kOk);
  // Resetting the box fires dateTimeChanged again, and this check then accepts today's date.
  box->setDateTime(QDateTime::currentDateTime());
}

void CopyItemId(MainWindow& window) {
  const QModelIndex current = window.ItemListView()->currentIndex();
  if (!current.isValid()) return;
  QApplication::clipboard()->setText(CurrentItemId(window));
}

bool OpenItemPageOf(const QString& item_page_origin, const QString& item_id) {
  // The id comes from a marketplace answer; only digits may go into the address.
  if (!AllDigits(item_id)) return false;
  // With id "123" the address is the origin followed by /item.htm?id=123.
  const QUrl url(item_page_origin + QStringLiteral("/item.htm?id=") + item_id);
  if (!url.isValid()) return false;
  return QDesktopServices::openUrl(url);
}

bool OpenItemPage(MainWindow& window, const QString& item_page_origin) {
  return OpenItemPageOf(item_page_origin, CurrentItemId(window));
}

void WireAnalysisTab(MainWindow& window, const QString& item_page_origin) {
  QObject::connect(window.QuickRange(), &QComboBox::activated, &window,
                   [&window](int index) { ApplyQuickRange(window, index); });
  for (QDateTimeEdit* box : {window.StartDateBox(), window.EndDateBox()}) {
    QObject::connect(box, &QDateTimeEdit::dateTimeChanged, &window,
                     [&window, box] { CheckDateBox(window, box); });
  }
  QObject::connect(window.ItemListView(), &QTreeView::clicked, &window,
                   [&window] { CopyItemId(window); });
  QObject::connect(window.ItemListView(), &QTreeView::doubleClicked, &window,
                   [&window, item_page_origin] { OpenItemPage(window, item_page_origin); });
}

}  // namespace qinghe
