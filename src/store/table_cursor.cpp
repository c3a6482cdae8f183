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

struct StatementGuard {
  sqlite3_stmt* statement = nullptr;
  ~StatementGuard() { sqlite3_finalize(statement); }
};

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

  const std::string quoted = QuoteIdentifier(table);
  StatementGuard names;
  names.statement = PrepareBound(connection->Handle(), "SELECT * FROM " + quoted + " LIMIT 0", {});
  if (names.statement == nullptr) return false;
  // The row ids are read when needed; preparing their statement checks the table has them.
  StatementGuard rowIds;
  rowIds.statement =
      PrepareBound(connection->Handle(), "SELECT _ROWID_ FROM " + quoted + " LIMIT 0", {});
  if (rowIds.statement == nullptr) return false;

  const int count = sqlite3_column_count(names.statement);
  std::vector<std::string> columns;
  columns.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const char* name = sqlite3_column_name(names.statement, i);
    columns.emplace_back(name == nullptr ? "" : name);
  }

  connection_ = std::move(connection);
  table_ = std::string(table);
  columns_ = std::move(columns);
  pending_.assign(columns_.size(), FieldValue{});
  currentRowId_.reset();
  mode_ = Mode::kBrowse;
  return true;
}

bool TableCursor::Find(std::string_view condition, std::initializer_list<std::string_view> values) {
  if (mode_ == Mode::kClosed || condition.empty()) return false;
  const std::int64_t start = currentRowId_.value_or(0);
  // Ordered by row id so that of several matches the lowest one is taken, whatever index the
  // condition makes SQLite use.
  std::string sql = "SELECT _ROWID_ FROM " + QuoteIdentifier(table_) +
                    " WHERE _ROWID_>=" + std::to_string(start) + " AND (";
  sql.append(condition);
  sql += ") ORDER BY _ROWID_ LIMIT 1";
  StatementGuard found;
  found.statement = PrepareBound(connection_->Handle(), sql, values);
  if (found.statement == nullptr) return false;
  if (sqlite3_step(found.statement) != SQLITE_ROW) return false;
  currentRowId_ = sqlite3_column_int64(found.statement, 0);
  return true;
}

bool TableCursor::Edit() {
  if (mode_ == Mode::kClosed || !currentRowId_) return false;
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
    sql += " WHERE _ROWID_=" + std::to_string(*currentRowId_);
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

  StatementGuard write;
  if (sqlite3_prepare_v2(connection_->Handle(), sql.c_str(), static_cast<int>(sql.size()),
                         &write.statement, nullptr) != SQLITE_OK ||
      write.statement == nullptr) {
    return false;
  }
  for (std::size_t k = 0; k < written.size(); ++k) {
    if (!BindValue(write.statement, static_cast<int>(k) + 1, pending_[written[k]])) return false;
  }
  if (sqlite3_step(write.statement) != SQLITE_DONE) return false;
  pending_.assign(columns_.size(), FieldValue{});
  mode_ = Mode::kBrowse;
  return true;
}

void TableCursor::Close() {
  connection_.reset();
  table_.clear();
  columns_.clear();
  pending_.clear();
  currentRowId_.reset();
  mode_ = Mode::kClosed;
}

}  // namespace qinghe
