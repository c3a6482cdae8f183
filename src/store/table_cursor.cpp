#include "store/table_cursor.h"

#include <sqlite3.h>

#include <climits>
#include <utility>

#include "store/local_db.h"

namespace qinghe {

namespace {

constexpr std::size_t kMaxTableName = 1024;

// Table and column names are our own constants; quoting them keeps any name a name.
std::string QuoteIdentifier(std::string_view name) {
  std::string quoted = "\"";
  for (char c : name) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  quoted += '"';
  return quoted;
}

bool SameAsciiNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool BindValue(sqlite3_stmt* statement, int index, const FieldValue& value) {
  struct Binder {
    sqlite3_stmt* statement;
    int index;
    int operator()(std::monostate) const { return sqlite3_bind_null(statement, index); }
    int operator()(std::int32_t v) const { return sqlite3_bind_int(statement, index, v); }
    int operator()(std::int64_t v) const { return sqlite3_bind_int64(statement, index, v); }
    int operator()(double v) const { return sqlite3_bind_double(statement, index, v); }
    int operator()(const std::string& v) const {
      return sqlite3_bind_text64(statement, index, v.data(), v.size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
    }
    int operator()(const std::vector<std::uint8_t>& v) const {
      // An empty blob is still a value, not NULL.
      if (v.empty()) return sqlite3_bind_zeroblob(statement, index, 0);
      return sqlite3_bind_blob64(statement, index, v.data(), v.size(), SQLITE_TRANSIENT);
    }
  };
  return std::visit(Binder{statement, index}, value) == SQLITE_OK;
}

}  // namespace

bool TableCursor::Open(std::string_view table, const LocalDb& db) {
  Close();
  if (table.empty() || table.size() > kMaxTableName) return false;
  auto connection = db.Connection();
  if (!connection) return false;

  // One statement reads the column names and, by naming the row id, checks the table has them
  // (row ids themselves are read when needed). Stepping it, which returns no row, makes SQLite
  // check the schema, so a table dropped or changed since the statement was kept is seen.
  CachedStatement names =
      connection->Checkout("SELECT _ROWID_,* FROM " + QuoteIdentifier(table) + " LIMIT 0");
  if (!names || sqlite3_step(names.get()) != SQLITE_DONE) return false;

  const int count = sqlite3_column_count(names.get());
  std::vector<std::string> columns;
  columns.reserve(static_cast<std::size_t>(count > 1 ? count - 1 : 0));
  for (int i = 1; i < count; ++i) {
    const char* name = sqlite3_column_name(names.get(), i);
    columns.emplace_back(name == nullptr ? "" : name);
  }
  names.Release();

  connection_ = std::move(connection);
  table_ = std::string(table);
  columns_ = std::move(columns);
  pending_.assign(columns_.size(), FieldValue{});
  current_row_id_.reset();
  mode_ = Mode::kBrowse;
  return true;
}

bool TableCursor::Find(std::string_view condition, std::initializer_list<std::string_view> values) {
  if (mode_ == Mode::kClosed || condition.empty()) return false;
  const std::int64_t start = current_row_id_.value_or(0);
  // Ordered by row id so that of several matches the lowest one is taken, whatever index the
  // condition makes SQLite use. The start row id is the last placeholder, after the condition's
  // own, so the text stays the same from one search to the next and its statement is reused.
  std::string sql = "SELECT _ROWID_ FROM " + QuoteIdentifier(table_) + " WHERE (";
  sql.append(condition);
  sql += ") AND _ROWID_>=? ORDER BY _ROWID_ LIMIT 1";
  CachedStatement found = connection_->Checkout(sql);
  if (!found) return false;
  const int count = static_cast<int>(values.size());
  if (sqlite3_bind_parameter_count(found.get()) != count + 1) return false;
  int index = 1;
  for (std::string_view value : values) {
    if (sqlite3_bind_text64(found.get(), index++, value.data(), value.size(), SQLITE_TRANSIENT,
                            SQLITE_UTF8) != SQLITE_OK) {
      return false;
    }
  }
  if (sqlite3_bind_int64(found.get(), count + 1, start) != SQLITE_OK) return false;
  if (sqlite3_step(found.get()) != SQLITE_ROW) return false;
  current_row_id_ = sqlite3_column_int64(found.get(), 0);
  return true;
}

bool TableCursor::Edit() {
  if (mode_ == Mode::kClosed || !current_row_id_) return false;
  pending_.assign(columns_.size(), FieldValue{});
  mode_ = Mode::kModify;
  return true;
}

bool TableCursor::AddNew() {
  if (mode_ == Mode::kClosed) return false;
  pending_.assign(columns_.size(), FieldValue{});
  mode_ = Mode::kAdd;
  return true;
}

int TableCursor::ColumnIndex(std::string_view name) const {
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (SameAsciiNoCase(name, columns_[i])) return static_cast<int>(i);
  }
  return -1;
}

bool TableCursor::SetField(std::string_view column, FieldValue value) {
  const int index = ColumnIndex(column);
  if (index < 0) return false;
  pending_[static_cast<std::size_t>(index)] = std::move(value);
  return true;
}

bool TableCursor::SetField(int index, FieldValue value) {
  if (index < 1 || static_cast<std::size_t>(index) > columns_.size()) return false;
  pending_[static_cast<std::size_t>(index - 1)] = std::move(value);
  return true;
}

bool TableCursor::Update() {
  if (mode_ != Mode::kAdd && mode_ != Mode::kModify) return false;
  std::vector<std::size_t> written;
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    if (!std::holds_alternative<std::monostate>(pending_[i])) written.push_back(i);
  }
  if (written.empty()) return false;

  std::string sql;
  if (mode_ == Mode::kModify) {
    sql = "UPDATE " + QuoteIdentifier(table_) + " SET ";
    for (std::size_t k = 0; k < written.size(); ++k) {
      if (k > 0) sql += ',';
      sql += QuoteIdentifier(columns_[written[k]]) + "=?";
    }
    // The row id is bound, so every write of the same columns shares one statement.
    sql += " WHERE _ROWID_=?";
  } else {
    std::string names;
    std::string marks;
    for (std::size_t k = 0; k < written.size(); ++k) {
      if (k > 0) {
        names += ',';
        marks += ',';
      }
      names += QuoteIdentifier(columns_[written[k]]);
      marks += '?';
    }
    sql = "INSERT INTO " + QuoteIdentifier(table_) + " (" + names + ") VALUES (" + marks + ")";
  }

  CachedStatement write = connection_->Checkout(sql);
  if (!write) return false;
  for (std::size_t k = 0; k < written.size(); ++k) {
    if (!BindValue(write.get(), static_cast<int>(k) + 1, pending_[written[k]])) return false;
  }
  if (mode_ == Mode::kModify &&
      sqlite3_bind_int64(write.get(), static_cast<int>(written.size()) + 1, *current_row_id_) !=
          SQLITE_OK) {
    return false;
  }
  if (sqlite3_step(write.get()) != SQLITE_DONE) return false;
  pending_.assign(columns_.size(), FieldValue{});
  mode_ = Mode::kBrowse;
  return true;
}

void TableCursor::Close() {
  connection_.reset();
  table_.clear();
  columns_.clear();
  pending_.clear();
  current_row_id_.reset();
  mode_ = Mode::kClosed;
}

}  // namespace qinghe
