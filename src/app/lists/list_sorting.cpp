/*
 * Sorts a list model in place when a header is clicked. The titles and the direction come from
 * ClickColumnHeader and the new row order from SortListRows; the model then moves its rows and its
 * persistent indexes.
 */
#include "app/lists/list_sorting.h"

#include <QTreeView>
#include <string>
#include <vector>

#include "app/lists/list_table_model.h"
#include "data/sort_keys.h"

namespace qinghe {

void SortListByColumn(ListTableModel& model, QTreeView& view, int column) {
  const int columns = model.columnCount();
  std::vector<std::string> titles;
  titles.reserve(static_cast<std::size_t>(columns));
  for (int c = 0; c < columns; ++c) {
    titles.push_back(model.headerData(c, Qt::Horizontal).toString().toStdString());
  }
  const SortClick click = ClickColumnHeader(titles, column);
  for (int c = 0; c < columns && c < static_cast<int>(click.titles.size()); ++c) {
    const QString title = QString::fromStdString(click.titles[static_cast<std::size_t>(c)]);
    // Only titles that changed are written, so header updates are signalled just for those
    // columns.
    if (title != model.headerData(c, Qt::Horizontal).toString()) model.SetColumnTitle(c, title);
  }

  const int rows = model.rowCount();
  std::vector<std::string> keys;
  keys.reserve(static_cast<std::size_t>(rows));
  for (int r = 0; r < rows; ++r) keys.push_back(model.Cell(r, column).toStdString());
  model.ApplyRowOrder(SortListRows(keys, click.direction));

  const QModelIndex current = view.currentIndex();
  // ApplyRowOrder has moved the current index along with its row, so scrolling finds it.
  if (current.isValid()) view.scrollTo(current);
}

}  // namespace qinghe
