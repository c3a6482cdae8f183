#pragma once

#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace qinghe {

class StoreConnection;

// One prepared statement checked out of its connection's cache. Only its holder uses it; when
// released it is reset, its bindings cleared, and it goes back to the cache for the next user
// of the same text. Holds the connection alive while it exists.
class CachedStatement {
 public:
  CachedStatement() = default;
  ~CachedStatement() { Release(); }
  CachedStatement(CachedStatement&& other) noexcept;
  CachedStatement& operator=(CachedStatement&& other) noexcept;
  CachedStatement(const CachedStatement&) = delete;
  CachedStatement& operator=(const CachedStatement&) = delete;

  sqlite3_stmt* get() const { return statement_; }
  explicit operator bool() const { return statement_ != nullptr; }

  // Gives the statement back to the cache (or finalizes it when the cache is full).
  void Release();

 private:
  friend class StoreConnection;
  CachedStatement(std::shared_ptr<StoreConnection> owner, sqlite3_stmt* statement, std::string sql)
      : owner_(std::move(owner)), statement_(statement), sql_(std::move(sql)) {}

  std::shared_ptr<StoreConnection> owner_;
  sqlite3_stmt* statement_ = nullptr;
  std::string sql_;
};

// Owns one open SQLite handle; closes it when the last holder releases it. Shared between
// LocalDb and every statement prepared on it.
//
// The connection keeps the statements it has prepared once released, keyed by their SQL text,
// so a routine that runs the same statement again steps it without parsing and planning it anew.
// Several threads share the connection: a statement is handed to one holder at a time (a second
// thread asking for the same text while the first holds it gets a statement of its own). SQLite
// re-prepares a kept statement by itself when the schema has changed since.
class StoreConnection : public std::enable_shared_from_this<StoreConnection> {
 public:
  explicit StoreConnection(sqlite3* handle) : handle_(handle) {}
  ~StoreConnection();
  StoreConnection(const StoreConnection&) = delete;
  StoreConnection& operator=(const StoreConnection&) = delete;

  sqlite3* Handle() const { return handle_; }

  // A statement for exactly one SQL statement in `sql` (blanks and semicolons may follow it),
  // with nothing bound. Empty when the text is empty, holds more than one statement, or does
  // not prepare.
  CachedStatement Checkout(std::string_view sql);

 private:
  friend class CachedStatement;
  void Return(sqlite3_stmt* statement, std::string sql);

  struct Idle {
    std::string sql;
    sqlite3_stmt* statement;
  };

  sqlite3* handle_;
  std::mutex mutex_;
  std::vector<Idle> idle_;  // oldest first
};

// A statement for `sql` from the connection's cache with `values` bound as texts to its
// placeholders. Empty when preparation fails, the count of placeholders differs from the count
// of values, or a value cannot be bound.
CachedStatement PrepareBound(StoreConnection& connection, std::string_view sql,
                             std::initializer_list<std::string_view> values);

}  // namespace qinghe
