/*
 * Wraps one prepared SQLite SELECT and walks its rows forward, reading each column as text by
 * 1-based index or by name, where ASCII case does not matter. First() costs a whole pass: it steps
 * the statement to its end to count the rows and then rewinds it. Next() then steps one row at a
 * time. The exhausted_ flag stops a finished statement from silently restarting. Column reads give
 * results only while has_row_ is set. Close() releases the cached statement and clears the current
 * row.
 */
#include "store/result_set.h"

#include <sqlite3.h>

#include <utility>

namespace qinghe {

namespace {

// Case folds only the bytes A–Z, so any other byte, including every byte of a non-ASCII name, must
// match exactly. A null name never matches. For example, "SxTime" matches "sxtime", but "sx" does
// not, because b has not reached its end.
bool SameAsciiNoCase(std::string_view a, const char* b) {
  if (b == nullptr) return false;
  std::size_t i = 0;
  for (; i < a.size(); ++i) {
    // b is shorter than a: its terminator comes before a runs out.
    if (b[i] == '\0') return false;
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  // The strings are equal only when b ends exactly where a does, so a that is a prefix of b gives
  // false.
  return b[i] == '\0';
}

}  // namespace

ResultSet::ResultSet(CachedStatement statement) : statement_(std::move(statement)) {}

ResultSet::ResultSet(ResultSet&& other) noexcept
    : statement_(std::move(other.statement_)),
      count_(other.count_),
      before_first_(other.before_first_),
      at_end_(other.at_end_),
      has_row_(other.has_row_),
      exhausted_(other.exhausted_) {}

// The self-move guard keeps the statement from being moved out of itself and lost.
ResultSet& ResultSet::operator=(ResultSet&& other) noexcept {
  if (this != &other) {
    statement_ = std::move(other.statement_);
    count_ = other.count_;
    before_first_ = other.before_first_;
    at_end_ = other.at_end_;
    has_row_ = other.has_row_;
    exhausted_ = other.exhausted_;
  }
  return *this;
}

bool ResultSet::First() {
  if (!statement_) return false;
  // Rewinds first, so the count starts at row one whatever Next() calls came before.
  sqlite3_reset(Raw());
  std::int64_t rows = 0;
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(Raw())) == SQLITE_ROW) ++rows;
  // The second rewind leaves the statement so that the next Next() delivers row one.
  sqlite3_reset(Raw());
  before_first_ = true;
  has_row_ = false;
  exhausted_ = false;
  // A step that ends in an error rather than SQLITE_DONE gives count 0 and at_end true, even if
  // some rows were counted before it.
  if (rc != SQLITE_DONE) {
    count_ = 0;
    at_end_ = true;
    return false;
  }
  count_ = rows;
  at_end_ = rows == 0;
  return true;
}

bool ResultSet::Next() {
  if (!statement_) return false;
  before_first_ = false;
  // SQLite restarts a finished statement when it is stepped again; a result set whose steps
  // reached the end stays there until First() rewinds it.
  if (exhausted_) {
    has_row_ = false;
    return false;
  }
  const int rc = sqlite3_step(Raw());
  // Any step result other than SQLITE_ROW, whether done or an error, ends the walk the same way.
  has_row_ = rc == SQLITE_ROW;
  if (!has_row_) {
    at_end_ = true;
    exhausted_ = true;
  }
  return has_row_;
}

int ResultSet::ColumnCount() const {
  return !statement_ ? 0 : sqlite3_column_count(Raw());
}

std::string ResultSet::ReadText(int index) const {
  // The index is 1-based. Index 0, negative indexes, indexes past the last column and reads with
  // no current row all give empty text.
  if (!statement_ || !has_row_ || index < 1 || index > ColumnCount()) return {};
  const int column = index - 1;
  if (sqlite3_column_type(Raw(), column) == SQLITE_NULL) return {};
  const auto* text = sqlite3_column_text(Raw(), column);
  const int bytes = sqlite3_column_bytes(Raw(), column);
  // Zero-length text reads the same as NULL: empty.
  if (text == nullptr || bytes <= 0) return {};
  // The length comes from sqlite3_column_bytes, so text with embedded NUL bytes is kept whole.
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(bytes));
}

bool ResultSet::IsNull(int index) const {
  if (!statement_ || !has_row_ || index < 1 || index > ColumnCount()) return true;
  return sqlite3_column_type(Raw(), index - 1) == SQLITE_NULL;
}

std::string ResultSet::ReadText(std::string_view column) const {
  if (!statement_ || !has_row_) return {};
  const int columns = sqlite3_column_count(Raw());
  for (int i = 0; i < columns; ++i) {
    // When several columns share the name, the leftmost one is read.
    if (SameAsciiNoCase(column, sqlite3_column_name(Raw(), i))) return ReadText(i + 1);
  }
  return {};
}

void ResultSet::Close() {
  // Only has_row_ is cleared. Count() and the before/end flags keep their last values, while every
  // read now gives empty text.
  statement_.Release();
  has_row_ = false;
}

}  // namespace qinghe
