#pragma once

#include <initializer_list>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace qinghe {

// Owns one open SQLite handle; closes it when the last holder releases it. Shared between
// LocalDb and every statement prepared on it.
class StoreConnection {
 public:
  explicit StoreConnection(sqlite3* handle) : handle_(handle) {}
  ~StoreConnection();
  StoreConnection(const StoreConnection&) = delete;
  StoreConnection& operator=(const StoreConnection&) = delete;

  sqlite3* Handle() const { return handle_; }

 private:
  sqlite3* handle_;
};

// Prepares exactly one statement from `sql` and binds `values` as texts to its placeholders.
// Returns null when the text is empty, preparation fails or a value cannot be bound. The caller
// finalizes the statement.
sqlite3_stmt* PrepareBound(sqlite3* handle, std::string_view sql,
                           std::initializer_list<std::string_view> values);

}  // namespace qinghe
