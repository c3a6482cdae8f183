#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct pg_conn;
struct pg_result;

namespace qinghe {

// The answer to one statement: its rows as texts. Move-only; frees the libpq result.
class PgResult {
 public:
  PgResult() = default;
  explicit PgResult(pg_result* result, bool ok) : result_(result, &Free), ok_(ok) {}

  // True when the statement ran (with or without rows).
  bool Ok() const { return ok_; }
  int Rows() const;
  int Columns() const;
  // The text of a cell (0-based); empty for NULL or a cell that does not exist.
  std::string Text(int row, int column) const;
  bool IsNull(int row, int column) const;
  // The count of rows a write touched (0 when not a write or failed).
  long Affected() const;
  // The server's error text; empty when the statement ran.
  std::string Error() const;

 private:
  static void Free(pg_result* result);
  std::unique_ptr<pg_result, void (*)(pg_result*)> result_{nullptr, &Free};
  bool ok_ = false;
};

// A value bound to a placeholder ($1, $2, …): a text, or SQL NULL.
using PgValue = std::optional<std::string_view>;

// One connection to a PostgreSQL server, shared by the threads of one process: each call runs
// under a lock, so statements never interleave. A connection the server dropped is opened again
// once before a statement is given up.
class PgConnection {
 public:
  // Connects to `url` (postgresql://user@host:port/database?…). Null and the server's error in
  // `error` when the connection fails.
  static std::unique_ptr<PgConnection> Connect(std::string_view url, std::string* error = nullptr);

  ~PgConnection();
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  // Runs one statement with `values` bound to its placeholders as texts (never spliced into the
  // text). Without values the text may hold several statements.
  PgResult Run(std::string_view sql, std::initializer_list<PgValue> values = {});
  PgResult Run(std::string_view sql, std::span<const PgValue> values);

  // Runs `work` inside one transaction on this connection, with the lock held throughout; the
  // transaction commits when `work` returns true and rolls back otherwise. Inside, statements
  // go through the `run` handed to `work`, not through Run.
  using Runner = std::function<PgResult(std::string_view, std::span<const PgValue>)>;
  bool InTransaction(const std::function<bool(const Runner& run)>& work);

 private:
  explicit PgConnection(pg_conn* handle) : handle_(handle) {}
  PgResult RunLocked(std::string_view sql, std::span<const PgValue> values);

  std::mutex mutex_;
  pg_conn* handle_;
};

}  // namespace qinghe
