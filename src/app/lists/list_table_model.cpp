/*
 * A flat table model for the two lists. Each row keeps its cell texts, a check state and an
 * optional picture of its own, while pictures fetched by address are cached once and shared by
 * every row naming that address. Appending rows announces unrequested addresses through
 * picturesWanted; arrivals come back through SetPictureForAddress, and a single-shot timer batches
 * their repaints. A key-to-row map serves FindRowByKey and is rebuilt lazily after changes that
 * move or alter keys. ApplyRowOrder reorders rows and carries persistent indexes along.
 */
#include "app/lists/list_table_model.h"

#include <QSize>

#include "app/lists/list_picture.h"

namespace qinghe {
namespace {

// Batches the announcements of arrived pictures: a view repaints at most this often.
constexpr int kPictureRefreshMs = 40;

}  // namespace

ListTableModel::ListTableModel(std::vector<ListColumn> columns, bool checkable, int key_column,
                               int picture_address_column, QObject* parent)
    : QAbstractTableModel(parent),
      columns_(std::move(columns)),
      checkable_(checkable),
      key_column_(key_column),
      picture_address_column_(picture_address_column),
      default_picture_(QPixmap::fromImage(DefaultShopPicture())) {
  // Column definitions beyond kColumnCount are dropped, so columnCount never exceeds the bound
  // that Cell and SetCells check.
  if (columns_.size() > static_cast<std::size_t>(kColumnCount)) columns_.resize(kColumnCount);
  picture_refresh_.setSingleShot(true);
  picture_refresh_.setInterval(kPictureRefreshMs);
  connect(&picture_refresh_, &QTimer::timeout, this, [this] {
    // With no rows the index range would be invalid, so nothing is announced; only column 0's
    // decoration is refreshed.
    if (!rows_.empty()) {
      emit dataChanged(index(0, 0), index(static_cast<int>(rows_.size()) - 1, 0),
                       {Qt::DecorationRole});
    }
  });
}

int ListTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ListTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant ListTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
  const Row& row = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return row.cells[static_cast<std::size_t>(index.column())];
    case Qt::DecorationRole:
      if (index.column() == 0) return RowPicture(index.row());
      return {};
    case Qt::CheckStateRole:
      if (checkable_ && index.column() == 0) return row.checked ? Qt::Checked : Qt::Unchecked;
      return {};
    case Qt::SizeHintRole:
      if (index.column() == 0) return QSize(columns_[0].width, kRowHeight);
      return {};
    default:
      return {};
  }
}

bool ListTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.row() >= rowCount()) return false;
  // Only the check box in column 0 of a checkable list is editable; every other edit is refused.
  if (role == Qt::CheckStateRole && checkable_ && index.column() == 0) {
    SetChecked(index.row(), value.toInt() == Qt::Checked);
    return true;
  }
  return false;
}

Qt::ItemFlags ListTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
  if (checkable_ && index.column() == 0) f |= Qt::ItemIsUserCheckable;
  return f;
}

QVariant ListTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
  if (role == Qt::DisplayRole) return columns_[static_cast<std::size_t>(section)].title;
  return {};
}

void ListTableModel::SetColumnTitle(int column, const QString& title) {
  if (column < 0 || column >= columnCount()) return;
  columns_[static_cast<std::size_t>(column)].title = title;
  emit headerDataChanged(Qt::Horizontal, column, column);
}

void ListTableModel::NoteKey(int row) const {
  // A stale map is left alone, since FindRowByKey rebuilds it whole. The first row noted for a key
  // wins: with rows 0 and 3 both keyed "A", lookups give 0.
  if (keys_dirty_ || key_column_ < 0) return;
  const QString& key =
      rows_[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(key_column_)];
  if (!key_rows_.contains(key)) key_rows_.insert(key, row);
}

void ListTableModel::AppendRows(std::vector<Cells> rows) {
  if (rows.empty()) return;
  const int first = rowCount();
  const int last = first + static_cast<int>(rows.size()) - 1;
  QStringList wanted;
  beginInsertRows({}, first, last);
  rows_.reserve(rows_.size() + rows.size());
  for (auto& cells : rows) {
    const int r = rowCount();
    // Column 0 receives the row-number text: appending two rows to five gives "6" and "7".
    cells[0] = QString::number(r + 1);
    if (picture_address_column_ >= 0) {
      const QString& address = cells[static_cast<std::size_t>(picture_address_column_)];
      // An address is announced once until Clear, even if several rows or several calls name it.
      if (!address.isEmpty() && !pictures_.contains(address) && !requested_.contains(address)) {
        requested_.insert(address);
        wanted.append(address);
      }
    }
    rows_.push_back(Row{std::move(cells), {}, false});
    NoteKey(r);
  }
  endInsertRows();
  // Announced after endInsertRows, so a receiver sees the new rows in place.
  if (!wanted.isEmpty()) emit picturesWanted(wanted);
}

void ListTableModel::AppendRow(Cells cells, const QImage& picture) {
  const int r = rowCount();
  cells[0] = QString::number(r + 1);
  beginInsertRows({}, r, r);
  rows_.push_back(
      Row{std::move(cells), picture.isNull() ? QPixmap() : QPixmap::fromImage(picture), false});
  NoteKey(r);
  endInsertRows();
}

QString ListTableModel::Cell(int row, int column) const {
  if (row < 0 || row >= rowCount() || column < 0 || column >= kColumnCount) return {};
  return rows_[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(column)];
}

bool ListTableModel::SetCells(int row, const CellList& cells) {
  if (row < 0 || row >= rowCount()) return false;
  // lo and hi bound the columns written so that one dataChanged covers them all: writing columns 3
  // and 7 signals 3 to 7. Invalid columns are skipped; if none is valid nothing is signalled, yet
  // the call still returns true.
  int lo = kColumnCount;
  int hi = -1;
  Row& r = rows_[static_cast<std::size_t>(row)];
  for (const auto& [column, text] : cells) {
    if (column < 0 || column >= kColumnCount) continue;
    r.cells[static_cast<std::size_t>(column)] = text;
    // A changed key may no longer match the map, so the map is marked for rebuilding.
    if (column == key_column_) keys_dirty_ = true;
    lo = std::min(lo, column);
    hi = std::max(hi, column);
  }
  if (hi >= 0) emit dataChanged(index(row, lo), index(row, hi), {Qt::DisplayRole});
  return true;
}

int ListTableModel::FindRowByKey(const QString& key) const {
  if (key_column_ < 0) return -1;
  if (keys_dirty_) {
    key_rows_.clear();
    key_rows_.reserve(rowCount());
    // The flag is cleared before the loop because NoteKey does nothing while it is set.
    keys_dirty_ = false;
    for (int r = 0; r < rowCount(); ++r) NoteKey(r);
  }
  return key_rows_.value(key, -1);
}

void ListTableModel::SetRowPicture(int row, const QImage& picture) {
  if (row < 0 || row >= rowCount()) return;
  // A null image clears the own picture, so the cached or default picture shows again.
  rows_[static_cast<std::size_t>(row)].own_picture =
      picture.isNull() ? QPixmap() : QPixmap::fromImage(picture);
  emit dataChanged(index(row, 0), index(row, 0), {Qt::DecorationRole});
}

bool ListTableModel::HasLoadedPicture(int row) const {
  if (row < 0 || row >= rowCount()) return false;
  const Row& r = rows_[static_cast<std::size_t>(row)];
  if (!r.own_picture.isNull()) return true;
  if (picture_address_column_ < 0) return false;
  return pictures_.contains(r.cells[static_cast<std::size_t>(picture_address_column_)]);
}

QPixmap ListTableModel::RowPicture(int row) const {
  if (row < 0 || row >= rowCount()) return {};
  const Row& r = rows_[static_cast<std::size_t>(row)];
  if (!r.own_picture.isNull()) return r.own_picture;
  if (picture_address_column_ >= 0) {
    auto it = pictures_.constFind(r.cells[static_cast<std::size_t>(picture_address_column_)]);
    if (it != pictures_.constEnd()) return *it;
  }
  return default_picture_;
}

bool ListTableModel::IsChecked(int row) const {
  return row >= 0 && row < rowCount() && rows_[static_cast<std::size_t>(row)].checked;
}

void ListTableModel::SetChecked(int row, bool checked) {
  if (!checkable_ || row < 0 || row >= rowCount()) return;
  rows_[static_cast<std::size_t>(row)].checked = checked;
  emit dataChanged(index(row, 0), index(row, 0), {Qt::CheckStateRole});
}

void ListTableModel::SetAllChecked(bool checked) {
  if (!checkable_ || rows_.empty()) return;
  for (Row& r : rows_) r.checked = checked;
  emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
}

std::vector<int> ListTableModel::CheckedRows() const {
  std::vector<int> out;
  for (int r = 0; r < rowCount(); ++r) {
    if (rows_[static_cast<std::size_t>(r)].checked) out.push_back(r);
  }
  return out;
}

void ListTableModel::RemoveRow(int row) {
  if (row < 0 || row >= rowCount()) return;
  beginRemoveRows({}, row, row);
  rows_.erase(rows_.begin() + row);
  // Later rows move up one, so their map entries point one row too far until the map is rebuilt.
  keys_dirty_ = true;
  endRemoveRows();
}

void ListTableModel::Clear() {
  beginResetModel();
  rows_.clear();
  // The picture cache and the request set go too, so rows appended later request their addresses
  // again.
  pictures_.clear();
  requested_.clear();
  key_rows_.clear();
  keys_dirty_ = false;
  endResetModel();
}

bool ListTableModel::ApplyRowOrder(const std::vector<int>& order) {
  const int n = rowCount();
  if (static_cast<int>(order.size()) != n) return false;
  // order[r] names the old row that lands at new row r, and new_row_of is its inverse: for order
  // {2, 0, 1}, new_row_of becomes {1, 2, 0}. A wrong size, an out-of-range entry or a repeat
  // returns false before anything changes.
  std::vector<int> new_row_of(static_cast<std::size_t>(n), -1);
  for (int r = 0; r < n; ++r) {
    const int source = order[static_cast<std::size_t>(r)];
    if (source < 0 || source >= n || new_row_of[static_cast<std::size_t>(source)] != -1) {
      return false;
    }
    new_row_of[static_cast<std::size_t>(source)] = r;
  }

  // Views save their persistent indexes on this signal, so it must come before the rows move.
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  std::vector<Row> reordered;
  reordered.reserve(rows_.size());
  for (int source : order) reordered.push_back(std::move(rows_[static_cast<std::size_t>(source)]));
  rows_ = std::move(reordered);

  const QModelIndexList persistent = persistentIndexList();
  QModelIndexList moved;
  moved.reserve(persistent.size());
  for (const QModelIndex& old : persistent) {
    // Each persistent index keeps its column and follows its row to the row's new position.
    moved.append(index(new_row_of[static_cast<std::size_t>(old.row())], old.column()));
  }
  changePersistentIndexList(persistent, moved);
  keys_dirty_ = true;
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
  return true;
}

void ListTableModel::SetPictureForAddress(const QString& address, const QImage& picture) {
  // Null images are ignored, as are addresses not in the request set, such as ones arriving after
  // Clear.
  if (picture.isNull() || !requested_.contains(address)) return;
  pictures_.insert(address, QPixmap::fromImage(picture));
  SchedulePictureRefresh();
}

void ListTableModel::SchedulePictureRefresh() {
  // A running timer is not restarted, so every arrival within the window shares one repaint, which
  // comes 40 ms after the first of them.
  if (!picture_refresh_.isActive()) picture_refresh_.start();
}

}  // namespace qinghe
