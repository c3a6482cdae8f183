#include "store/store_connection.h"

#include <sqlite3.h>

#include <cctype>
#include <climits>
#include <utility>

namespace qinghe {

namespace {

// Idle statements kept per connection. The program issues a few dozen distinct texts; beyond
// this the least recently returned one is finalized.
constexpr std::size_t kMaxIdleStatements = 64;

bool OnlyBlanksOrSemicolons(const char* tail, const char* end) {
  for (const char* p = tail; p != nullptr && p < end; ++p) {
    if (*p != ';' && !std::isspace(static_cast<unsigned char>(*p))) return false;
  }
  return true;
}

}  // namespace

CachedStatement::CachedStatement(CachedStatement&& other) noexcept
    : owner_(std::move(other.owner_)),
      statement_(std::exchange(other.statement_, nullptr)),
      sql_(std::move(other.sql_)) {}

CachedStatement& CachedStatement::operator=(CachedStatement&& other) noexcept {
  if (this != &other) {
    Release();
    owner_ = std::move(other.owner_);
    statement_ = std::exchange(other.statement_, nullptr);
    sql_ = std::move(other.sql_);
  }
  return *this;
}

void CachedStatement::Release() {
  if (statement_ != nullptr) owner_->Return(std::exchange(statement_, nullptr), std::move(sql_));
  owner_.reset();
  sql_.clear();
}

StoreConnection::~StoreConnection() {
  for (const Idle& idle : idle_) sqlite3_finalize(idle.statement);
  // Every checked-out statement holds the connection, so none is left when the last holder lets
  // go; close_v2 then frees the handle here.
  sqlite3_close_v2(handle_);
}

CachedStatement StoreConnection::Checkout(std::string_view sql) {
  if (handle_ == nullptr || sql.empty() || sql.size() > static_cast<std::size_t>(INT_MAX)) {
    return {};
  }
  {
    std::lock_guard lock(mutex_);
    // Most recently returned first: the statement a routine just gave back is the likeliest
    // to be asked for again.
    for (auto it = idle_.rbegin(); it != idle_.rend(); ++it) {
      if (it->sql == sql) {
        Idle found = std::move(*it);
        idle_.erase(std::next(it).base());
        return CachedStatement(shared_from_this(), found.statement, std::move(found.sql));
      }
    }
  }
  sqlite3_stmt* statement = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v3(handle_, sql.data(), static_cast<int>(sql.size()),
                         SQLITE_PREPARE_PERSISTENT, &statement, &tail) != SQLITE_OK ||
      statement == nullptr) {
    sqlite3_finalize(statement);
    return {};
  }
  // One statement only: a second one in the text would never run.
  if (!OnlyBlanksOrSemicolons(tail, sql.data() + sql.size())) {
    sqlite3_finalize(statement);
    return {};
  }
  return CachedStatement(shared_from_this(), statement, std::string(sql));
}

void StoreConnection::Return(sqlite3_stmt* statement, std::string sql) {
  // Resetting ends the statement's read or write on the file at once, as finalizing would.
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  sqlite3_stmt* evicted = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (idle_.size() >= kMaxIdleStatements) {
      evicted = idle_.front().statement;
      idle_.erase(idle_.begin());
    }
    idle_.push_back(Idle{std::move(sql), statement});
  }
  sqlite3_finalize(evicted);
}

CachedStatement PrepareBound(StoreConnection& connection, std::string_view sql,
                             std::initializer_list<std::string_view> values) {
  CachedStatement statement = connection.Checkout(sql);
  if (!statement) return {};
  // A mismatch between the placeholders and the values given is a caller's mistake that must
  // not run half-bound.
  if (sqlite3_bind_parameter_count(statement.get()) != static_cast<int>(values.size())) return {};
  int index = 1;
  for (std::string_view value : values) {
    if (sqlite3_bind_text64(statement.get(), index++, value.data(), value.size(), SQLITE_TRANSIENT,
                            SQLITE_UTF8) != SQLITE_OK) {
      return {};
    }
  }
  return statement;
}

}  // namespace qinghe
