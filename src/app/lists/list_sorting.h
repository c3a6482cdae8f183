#pragma once

class QTreeView;

namespace qinghe {

class ListTableModel;

// A click on a column header of one of the two lists: sorts every row by that column's texts
// (numbers with 万/亿, date-times chronologically, other text in Chinese order, empty cells
// last), descending on the first click and alternating after that, and marks the column title
// with "↓" or "↑" (one column marked at a time). Check states, pictures and row-number texts
// move with their rows; the highlighted row stays highlighted and is scrolled into view.
void SortListByColumn(ListTableModel& model, QTreeView& view, int column);

}  // namespace qinghe
