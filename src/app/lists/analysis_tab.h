#pragma once

#include <QString>

class QDateTimeEdit;

namespace qinghe {

class MainWindow;

// The small handlers of the tab "店铺新品分析" that need no worker.

// The days a quick-range item goes back: 30, 60, 90 for items 0, 1, 2; 0 for any other index.
int QuickRangeDays(int index);

// ApplyQuickRange: the start box to now minus the item's days (same time of day), the end box
// to now. Nothing is loaded.
void ApplyQuickRange(MainWindow& window, int index);

// CheckStartDate / CheckEndDate: a date after today is refused with the message
// "不可以选择未来的时间" and the box is set back to now. Today and earlier dates are accepted.
void CheckDateBox(MainWindow& window, QDateTimeEdit* box);

// CopyItemId: the item id (column 1) of the current row to the clipboard; nothing without a
// current row.
void CopyItemId(MainWindow& window);

// The page of item `item_id` in the default browser: `item_page_origin` + "/item.htm?id=" + the
// id. Only an id made of digits is opened. Returns whether a page was opened.
bool OpenItemPageOf(const QString& item_page_origin, const QString& item_id);

// OpenItemPage: the item page of the current row in the default browser: `item_page_origin` +
// "/item.htm?id=" + the item id. Only an id made of digits is opened. Returns whether a page was
// opened.
bool OpenItemPage(MainWindow& window, const QString& item_page_origin);

// Connects the handlers above to the tab's controls.
void WireAnalysisTab(MainWindow& window, const QString& item_page_origin);

}  // namespace qinghe
