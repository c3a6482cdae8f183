#pragma once

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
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
  // A statement that got no answer from the server, and why.
  static PgResult Unanswered(std::string reason);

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
  // The server's five-character code of the error (SQLSTATE); empty when the statement ran or
  // got no answer.
  std::string SqlState() const;

 private:
  static void Free(pg_result* result);
  std::unique_ptr<pg_result, void (*)(pg_result*)> result_{nullptr, &Free};
  bool ok_ = false;
  std::string unanswered_;
};

// A value bound to a placeholder ($1, $2, …): a text, or SQL NULL.
using PgValue = std::optional<std::string_view>;

// How long the connection waits for the server. A server that stopped answering (hung, or the
// network between dropped every packet) never closes the connection, so every wait has an end.
struct PgTimeouts {
  // Opening a connection; a connect_timeout in the address takes its place.
  std::chrono::milliseconds connect{10'000};
  // The server cancels a statement after this (statement_timeout, unless the address or the
  // server's settings already give one); the connection gives up waiting a little later.
  std::chrono::milliseconds statement{60'000};
  // Once the stop is requested, what one statement (with its reconnection) may still take: long
  // enough to give leases back to a live server, short enough that a process ends promptly when
  // the server is gone.
  std::chrono::milliseconds after_stop{1'000};
};

// One connection to a PostgreSQL server, shared by the threads of one process: each call runs
// under a lock, so statements never interleave. A connection the server dropped is opened again
// once before a statement is given up. Every wait for the server is bounded (PgTimeouts) and
// TCP keep-alive is on, so a server that vanished ends a statement as a failure instead of
// holding the process.
class PgConnection {
 public:
  // Connects to `url` (postgresql://user@host:port/database?…). Null and the server's error in
  // `error` when the connection fails. After `stop` is requested, the waits for the server are
  // cut to PgTimeouts::after_stop.
  static std::unique_ptr<PgConnection> Connect(std::string_view url, std::string* error = nullptr,
                                               std::stop_token stop = {},
                                               const PgTimeouts& timeouts = {});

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
  using Clock = std::chrono::steady_clock;

  PgConnection(std::string url, std::stop_token stop, const PgTimeouts& timeouts)
      : url_(std::move(url)), stop_(std::move(stop)), timeouts_(timeouts) {}

  // Opens the connection (again), waiting at most until `deadline`; the reason in `error`.
  bool Open(Clock::time_point deadline, std::string* error);
  // Drops the connection; the next statement opens a new one.
  void Drop();
  // The latest moment a wait that starts now may last until, given its usual length.
  Clock::time_point DeadlineFor(std::chrono::milliseconds usual) const;
  // What WaitForSocket waits for.
  enum class Ready { kRead, kWrite, kReadOrWrite };
  // Waits until the socket is ready as asked or `deadline` passes (sooner once the stop is
  // requested); false on the deadline or a socket error.
  bool WaitForSocket(Ready ready, Clock::time_point deadline) const;
  // Sends one statement on the open connection and collects its answer, waiting at most until
  // `deadline`; a connection that gets no answer in time is dropped.
  PgResult Exchange(std::string_view sql, std::span<const PgValue> values,
                    Clock::time_point deadline);
  // Exchange on the connection, opened first when there is none or the server dropped it.
  PgResult RunLocked(std::string_view sql, std::span<const PgValue> values);

  std::mutex mutex_;
  std::string url_;
  std::stop_token stop_;
  PgTimeouts timeouts_;
  pg_conn* handle_ = nullptr;
};

}  // namespace qinghe
