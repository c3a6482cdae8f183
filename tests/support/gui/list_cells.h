#pragma once

#include <QModelIndex>
#include <QString>

#include "app/lists/list_table_model.h"
#include "ports/list_column_names.h"

namespace qinghe::test {

// A list's cells by their column's name, so a test reads what it means ("the shop's id") and
// still reads it when a column is added or moved.
inline QString CellOf(const ListTableModel& list, int row, ShopColumn column) {
  return list.Cell(row, ColumnIndex(column));
}
inline QString CellOf(const ListTableModel& list, int row, ItemColumn column) {
  return list.Cell(row, ColumnIndex(column));
}
inline QModelIndex IndexOf(const ListTableModel& list, int row, ShopColumn column) {
  return list.index(row, ColumnIndex(column));
}
inline QModelIndex IndexOf(const ListTableModel& list, int row, ItemColumn column) {
  return list.index(row, ColumnIndex(column));
}

}  // namespace qinghe::test
