#include "pgstore/pg_connection.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace qinghe {

namespace {

// How much longer than the server's own statement_timeout the connection waits for an answer:
// a live server reports its time-out itself, in its own words, before this runs out.
constexpr std::chrono::milliseconds kAnswerGrace{10'000};

// The longest single sleep of a wait, so a stop is seen promptly.
constexpr std::chrono::milliseconds kWaitSlice{100};

// Whole seconds for the time texts of libpq and its messages, rounded up.
std::string SecondsOf(std::chrono::milliseconds wait) {
  return std::to_string((wait.count() + 999) / 1000);
}

// The connect_timeout the address sets (libpq counts less than 2 s as 2 s), if any.
std::optional<std::chrono::milliseconds> AddressConnectTimeout(const std::string& url) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(url.c_str(), &error);
  PQfreemem(error);
  if (options == nullptr) return std::nullopt;
  std::optional<std::chrono::milliseconds> timeout;
  for (const PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
    if (std::string_view(option->keyword) != "connect_timeout" || option->val == nullptr) continue;
    const long seconds = std::strtol(option->val, nullptr, 10);
    if (seconds > 0) timeout = std::chrono::seconds(std::max(seconds, 2L));
  }
  PQconninfoFree(options);
  return timeout;
}

}  // namespace

void PgResult::Free(pg_result* result) {
  if (result != nullptr) PQclear(result);
}

PgResult PgResult::Unanswered(std::string reason) {
  PgResult result;
  result.unanswered_ = std::move(reason);
  return result;
}

int PgResult::Rows() const {
  return ok_ && result_ ? PQntuples(result_.get()) : 0;
}

int PgResult::Columns() const {
  return ok_ && result_ ? PQnfields(result_.get()) : 0;
}

bool PgResult::IsNull(int row, int column) const {
  if (!ok_ || !result_ || row < 0 || row >= Rows() || column < 0 ||
      column >= PQnfields(result_.get())) {
    return true;
  }
  return PQgetisnull(result_.get(), row, column) != 0;
}

std::string PgResult::Text(int row, int column) const {
  if (IsNull(row, column)) return {};
  return std::string(PQgetvalue(result_.get(), row, column),
                     static_cast<std::size_t>(PQgetlength(result_.get(), row, column)));
}

long PgResult::Affected() const {
  if (!ok_ || !result_) return 0;
  const char* text = PQcmdTuples(result_.get());
  return text == nullptr || *text == '\0' ? 0 : std::strtol(text, nullptr, 10);
}

std::string PgResult::Error() const {
  if (ok_) return {};
  if (!result_) return unanswered_.empty() ? "no connection" : unanswered_;
  return PQresultErrorMessage(result_.get());
}

std::string PgResult::SqlState() const {
  if (ok_ || !result_) return {};
  const char* state = PQresultErrorField(result_.get(), PG_DIAG_SQLSTATE);
  return state == nullptr ? std::string() : std::string(state);
}

std::unique_ptr<PgConnection> PgConnection::Connect(std::string_view url, std::string* error,
                                                    std::stop_token stop,
                                                    const PgTimeouts& timeouts) {
  std::unique_ptr<PgConnection> connection(
      new PgConnection(std::string(url), std::move(stop), timeouts));
  connection->timeouts_.connect =
      AddressConnectTimeout(connection->url_).value_or(timeouts.connect);
  std::string reason;
  if (!connection->Open(connection->DeadlineFor(connection->timeouts_.connect), &reason)) {
    if (error != nullptr) *error = reason;
    return nullptr;
  }
  return connection;
}

PgConnection::~PgConnection() {
  Drop();
}

void PgConnection::Drop() {
  // Non-blocking, so the goodbye to a server that stopped reading never holds the process.
  PQfinish(handle_);
  handle_ = nullptr;
}

PgConnection::Clock::time_point PgConnection::DeadlineFor(std::chrono::milliseconds usual) const {
  const std::chrono::milliseconds wait =
      stop_.stop_requested() ? std::min(usual, timeouts_.after_stop) : usual;
  return Clock::now() + wait;
}

bool PgConnection::WaitForSocket(Ready ready, Clock::time_point deadline) const {
  bool stop_seen = false;
  for (;;) {
    const Clock::time_point now = Clock::now();
    if (!stop_seen && stop_.stop_requested()) {
      stop_seen = true;
      deadline = std::min(deadline, now + timeouts_.after_stop);
    }
    if (now >= deadline) return false;
    const int socket = PQsocket(handle_);
    if (socket < 0) return false;
    const short events = ready == Ready::kRead    ? POLLIN
                         : ready == Ready::kWrite ? POLLOUT
                                                  : static_cast<short>(POLLIN | POLLOUT);
    pollfd watched{socket, events, 0};
    const auto slice = std::min(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    deadline - now + std::chrono::milliseconds(1)),
                                kWaitSlice);
    const int count = poll(&watched, 1, static_cast<int>(slice.count()));
    // Ready, or an error or hang-up that the next libpq call reports.
    if (count > 0) return true;
    if (count < 0 && errno != EINTR) return false;
  }
}

bool PgConnection::Open(Clock::time_point deadline, std::string* error) {
  Drop();
  // The defaults come before the address, so the address's own settings win. Keep-alive probes
  // after 30 s of silence find a peer that vanished without closing the connection, and data
  // left unacknowledged for 30 s ends it.
  const std::string connect_seconds = SecondsOf(timeouts_.connect);
  const char* const keywords[] = {
      "connect_timeout",  "keepalives",       "keepalives_idle", "keepalives_interval",
      "keepalives_count", "tcp_user_timeout", "dbname",          nullptr};
  const char* const values[] = {
      connect_seconds.c_str(), "1", "30", "10", "3", "30000", url_.c_str(), nullptr};
  handle_ = PQconnectStartParams(keywords, values, 1);
  if (handle_ == nullptr) {
    *error = "out of memory";
    return false;
  }
  // Waits on the socket as libpq asks, starting as if it had asked for writing.
  PostgresPollingStatusType state =
      PQstatus(handle_) == CONNECTION_BAD ? PGRES_POLLING_FAILED : PGRES_POLLING_WRITING;
  while (state != PGRES_POLLING_OK) {
    if (state == PGRES_POLLING_FAILED) {
      *error = PQerrorMessage(handle_);
      Drop();
      return false;
    }
    if (!WaitForSocket(state == PGRES_POLLING_WRITING ? Ready::kWrite : Ready::kRead, deadline)) {
      *error = stop_.stop_requested() ? "stopped" : "timeout expired";
      Drop();
      return false;
    }
    state = PQconnectPoll(handle_);
  }
  // Notices (for example "relation already exists, skipping") are not the program's output.
  PQsetNoticeProcessor(
      handle_, [](void*, const char*) {}, nullptr);
  if (PQsetnonblocking(handle_, 1) != 0) {
    *error = PQerrorMessage(handle_);
    Drop();
    return false;
  }
  // A statement the server keeps working on (a lock that is never granted) ends on the server
  // too, unless the address or the server's settings already give a limit of their own.
  const std::string limit = std::to_string(timeouts_.statement.count());
  const PgValue limit_value[] = {limit};
  const PgResult applied = Exchange(
      "SELECT set_config('statement_timeout', $1, false) "
      "WHERE current_setting('statement_timeout') = '0'",
      limit_value, deadline);
  if (!applied.Ok()) {
    *error = applied.Error();
    Drop();
    return false;
  }
  return true;
}

PgResult PgConnection::Exchange(std::string_view sql, std::span<const PgValue> values,
                                Clock::time_point deadline) {
  const std::string text(sql);
  std::vector<std::string> owned;
  owned.reserve(values.size());
  std::vector<const char*> pointers;
  pointers.reserve(values.size());
  for (const PgValue& value : values) {
    if (value) {
      owned.emplace_back(*value);
      pointers.push_back(owned.back().c_str());
    } else {
      pointers.push_back(nullptr);
    }
  }
  const int sent = values.empty()
                       ? PQsendQuery(handle_, text.c_str())
                       : PQsendQueryParams(handle_, text.c_str(), static_cast<int>(pointers.size()),
                                           nullptr, pointers.data(), nullptr, nullptr, 0);
  if (sent != 1) return PgResult::Unanswered(PQerrorMessage(handle_));

  const std::string no_answer =
      "no answer from the server within " +
      SecondsOf(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())) +
      " s";
  const auto give_up = [&] {
    PgResult result =
        PgResult::Unanswered(stop_.stop_requested() ? std::string("stopped") : no_answer);
    Drop();
    return result;
  };
  // A long statement leaves the process in parts, as the server takes them.
  for (int flushed = PQflush(handle_); flushed != 0; flushed = PQflush(handle_)) {
    if (flushed < 0) return PgResult::Unanswered(PQerrorMessage(handle_));
    if (!WaitForSocket(Ready::kReadOrWrite, deadline)) return give_up();
    if (PQconsumeInput(handle_) == 0) break;
  }
  // With several statements in the text, the first error is the answer, else the last result.
  pg_result* kept = nullptr;
  bool kept_error = false;
  for (;;) {
    while (PQisBusy(handle_) != 0) {
      if (!WaitForSocket(Ready::kRead, deadline)) {
        PQclear(kept);
        return give_up();
      }
      // A lost connection: PQgetResult reports it at once.
      if (PQconsumeInput(handle_) == 0) break;
    }
    pg_result* next = PQgetResult(handle_);
    if (next == nullptr) break;
    const ExecStatusType status = PQresultStatus(next);
    const bool error = status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK;
    if (kept_error) {
      PQclear(next);
    } else {
      PQclear(kept);
      kept = next;
      kept_error = error;
    }
  }
  if (kept == nullptr) return PgResult::Unanswered(PQerrorMessage(handle_));
  return PgResult(kept, !kept_error);
}

PgResult PgConnection::RunLocked(std::string_view sql, std::span<const PgValue> values) {
  if (handle_ == nullptr || PQstatus(handle_) == CONNECTION_BAD) {
    std::string error;
    if (!Open(DeadlineFor(timeouts_.connect), &error)) return PgResult::Unanswered(error);
  }
  return Exchange(sql, values, DeadlineFor(timeouts_.statement + kAnswerGrace));
}

PgResult PgConnection::Run(std::string_view sql, std::initializer_list<PgValue> values) {
  return Run(sql, std::span<const PgValue>(values.begin(), values.size()));
}

PgResult PgConnection::Run(std::string_view sql, std::span<const PgValue> values) {
  std::lock_guard lock(mutex_);
  PgResult result = RunLocked(sql, values);
  if (!result.Ok() && handle_ != nullptr && PQstatus(handle_) == CONNECTION_BAD) {
    // The server restarted or the network dropped the connection: one new connection, one
    // more try. The statement may have run before the answer was lost, so every statement
    // sent through Run must be safe to run twice. A statement that failed for any other
    // reason, or got no answer in time, is not repeated.
    result = RunLocked(sql, values);
  }
  return result;
}

bool PgConnection::InTransaction(const std::function<bool(const Runner& run)>& work) {
  std::lock_guard lock(mutex_);
  if (!RunLocked("BEGIN", {}).Ok()) return false;
  const Runner run = [this](std::string_view sql, std::span<const PgValue> values) {
    if (handle_ == nullptr) return PgResult::Unanswered("no connection");
    return Exchange(sql, values, DeadlineFor(timeouts_.statement + kAnswerGrace));
  };
  if (work(run) && handle_ != nullptr &&
      Exchange("COMMIT", {}, DeadlineFor(timeouts_.statement + kAnswerGrace)).Ok()) {
    return true;
  }
  if (handle_ != nullptr) Exchange("ROLLBACK", {}, DeadlineFor(timeouts_.statement + kAnswerGrace));
  return false;
}

}  // namespace qinghe
