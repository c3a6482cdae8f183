#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "store/store_connection.h"

namespace qinghe {

class LocalDb;

// A pending value of one column: empty, or typed by what was given. The program stores texts.
using FieldValue = std::variant<std::monostate, std::int32_t, std::int64_t, double, std::string,
                                std::vector<std::uint8_t>>;

// An editable view of one table. Row ids are read on demand rather than held in a list, so a
// find or a write costs one indexed statement, however large the table.
class TableCursor {
 public:
  enum class Mode { kClosed, kBrowse, kAdd, kModify };

  TableCursor() = default;
  ~TableCursor() = default;
  TableCursor(const TableCursor&) = delete;
  TableCursor& operator=(const TableCursor&) = delete;

  // Resets the cursor and reads the table's column names. Browse mode, no current row. False when
  // the name is empty or longer than 1024 characters, the connection is not open, or the table
  // does not exist.
  bool Open(std::string_view table, const LocalDb& db);

  // Makes current the row with the lowest row id, not below the current row's, that satisfies
  // `condition` (SQL with `?` placeholders, bound to `values` in order). False, with the current
  // row unchanged, when nothing matches, the condition is empty or the cursor is not open.
  bool Find(std::string_view condition, std::initializer_list<std::string_view> values = {});

  // Requires a current row: empties all pending values; mode becomes modify.
  bool Edit();
  // Requires an open cursor: empties all pending values; mode becomes add.
  bool AddNew();

  // Stores `value` as the pending value of a column, by name (ASCII case does not matter) or by
  // 1-based index. False when the column does not exist or the cursor is not open.
  bool SetField(std::string_view column, FieldValue value);
  bool SetField(int index, FieldValue value);

  // Writes the pending values, in table column order, in one statement with bound values:
  // an UPDATE of the current row in modify mode, an INSERT in add mode. On success the mode
  // returns to browse and the pending values are dropped. On failure (for example a duplicate
  // key) mode and pending values stay. False when the mode is neither add nor modify or no
  // pending slot holds a value.
  bool Update();

  void Close();

  Mode CurrentMode() const { return mode_; }
  std::optional<std::int64_t> CurrentRowId() const { return current_row_id_; }
  const std::vector<std::string>& ColumnNames() const { return columns_; }

 private:
  int ColumnIndex(std::string_view name) const;  // 0-based, -1 when absent

  std::shared_ptr<StoreConnection> connection_;
  std::string table_;
  std::vector<std::string> columns_;
  std::vector<FieldValue> pending_;
  std::optional<std::int64_t> current_row_id_;
  Mode mode_ = Mode::kClosed;
};

}  // namespace qinghe
