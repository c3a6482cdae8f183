#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <array>
#include <utility>
#include <vector>

#include "app/lists/list_columns.h"

namespace qinghe {

// The rows of one of the two list views (店铺列表框, 宝贝列表框): a text cell per column, a
// 50×50 picture and the 1-based row number in column 0, and (for the shop list) a check box.
//
// A row's picture is either its own (set from bytes a worker gave) or the picture loaded for the
// address in its picture-address column; until that arrives the row shows DefaultShopPicture.
// Pictures that arrive are announced to the view in batches, not one signal per picture.
//
// Rows are found by the text of their key column (shop id, item id) through a hash, so writes
// by id stay O(1) however long the list is. Lives on the UI thread only.
class ListTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // The cells a row can hold; the list shows as many columns as it was given.
  static constexpr int kColumnCount = kListColumnCount;
  static constexpr int kRowHeight = 52;
  using Cells = std::array<QString, kColumnCount>;
  using CellList = std::vector<std::pair<int, QString>>;

  ListTableModel(std::vector<ListColumn> columns, bool checkable, int key_column,
                 int picture_address_column, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

  const std::vector<ListColumn>& Columns() const { return columns_; }
  // Replaces a column title (the sort marks "↓"/"↑" are added and removed this way).
  void SetColumnTitle(int column, const QString& title);

  // Appends rows at the end; column 0 of each gets its 1-based row number. Each row shows the
  // picture loaded for its picture address (requested through picturesWanted when missing).
  void AppendRows(std::vector<Cells> rows);
  // Appends one row with its own picture (a null image shows the default picture).
  void AppendRow(Cells cells, const QImage& picture);

  // Text of a cell; empty for a cell that does not exist.
  QString Cell(int row, int column) const;
  // Sets cells of one row and announces them in one change. False when the row does not exist.
  bool SetCells(int row, const CellList& cells);
  // The first row whose key column holds `key`; -1 when none does.
  int FindRowByKey(const QString& key) const;

  void SetRowPicture(int row, const QImage& picture);
  // Whether the row shows a picture of its own or the one loaded for its address.
  bool HasLoadedPicture(int row) const;
  // The picture the row shows now (the default picture until one is loaded).
  QPixmap RowPicture(int row) const;

  bool IsChecked(int row) const;
  void SetChecked(int row, bool checked);
  void SetAllChecked(bool checked);
  // Indexes of the checked rows, first to last.
  std::vector<int> CheckedRows() const;

  void RemoveRow(int row);
  void Clear();

  // Reorders the rows: row r of the result is the current row order[r]. Texts, check states and
  // pictures move with their rows; selections and the current row follow them. `order` must be
  // a permutation of 0..rowCount()-1, else nothing changes.
  bool ApplyRowOrder(const std::vector<int>& order);

 public slots:
  // A picture has arrived for `address` (null: it could not be fetched or decoded; the rows keep
  // the default picture).
  void SetPictureForAddress(const QString& address, const QImage& picture);

 signals:
  // Picture addresses of appended rows that have no picture yet, each named once per load.
  void picturesWanted(const QStringList& addresses);

 private:
  struct Row {
    Cells cells;
    QPixmap own_picture;
    bool checked = false;
  };

  void SchedulePictureRefresh();
  void NoteKey(int row) const;

  std::vector<ListColumn> columns_;
  bool checkable_;
  int key_column_;
  int picture_address_column_;
  std::vector<Row> rows_;
  QHash<QString, QPixmap> pictures_;  // loaded pictures by address
  QSet<QString> requested_;           // addresses already asked for since the last Clear
  QPixmap default_picture_;
  mutable QHash<QString, int> key_rows_;
  mutable bool keys_dirty_ = false;
  QTimer picture_refresh_;
};

}  // namespace qinghe
