#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "store/store_connection.h"

namespace qinghe {

// One prepared SELECT on the shared connection. Move-only; gives its statement back to the
// connection when closed or destroyed. Belongs to the routine (and thread) that created it.
class ResultSet {
 public:
  ResultSet() = default;  // invalid
  explicit ResultSet(CachedStatement statement);
  ~ResultSet() = default;
  ResultSet(ResultSet&& other) noexcept;
  ResultSet& operator=(ResultSet&& other) noexcept;
  ResultSet(const ResultSet&) = delete;
  ResultSet& operator=(const ResultSet&) = delete;

  bool IsValid() const { return static_cast<bool>(statement_); }

  // Rewinds, steps to the end counting the rows, and rewinds again. Afterwards the set is before
  // its first row, and at its end when there are no rows. False when the set is invalid or a
  // step fails (the count is then 0).
  bool First();

  // The count of the last First() (0 before any).
  std::int64_t Count() const { return count_; }

  // Steps once. True when a row is now current. Once the end was reached it stays there.
  bool Next();

  bool IsBeforeFirst() const { return before_first_; }
  bool IsAtEnd() const { return at_end_; }
  int ColumnCount() const;

  // The text of a column of the current row, by name (ASCII case does not matter) or 1-based
  // index. Empty when the value is NULL, there is no current row or no such column.
  std::string ReadText(std::string_view column) const;
  std::string ReadText(int index) const;
  // True when the column (1-based) of the current row is NULL, or there is no such value.
  bool IsNull(int index) const;

  void Close();

 private:
  sqlite3_stmt* Raw() const { return statement_.get(); }

  CachedStatement statement_;
  std::int64_t count_ = 0;
  bool before_first_ = true;
  bool at_end_ = false;
  bool has_row_ = false;
  bool exhausted_ = false;  // a step reported the end (or an error) since the last rewind
};

}  // namespace qinghe
