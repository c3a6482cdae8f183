#include "pgstore/pg_connection.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <vector>

namespace qinghe {

void PgResult::Free(pg_result* result) {
  if (result != nullptr) PQclear(result);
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
  if (!result_) return "no connection";
  return PQresultErrorMessage(result_.get());
}

std::unique_ptr<PgConnection> PgConnection::Connect(std::string_view url, std::string* error) {
  const std::string text(url);
  pg_conn* handle = PQconnectdb(text.c_str());
  if (handle == nullptr || PQstatus(handle) != CONNECTION_OK) {
    if (error != nullptr) *error = handle == nullptr ? "out of memory" : PQerrorMessage(handle);
    PQfinish(handle);
    return nullptr;
  }
  // Notices (for example "relation already exists, skipping") are not the program's output.
  PQsetNoticeProcessor(
      handle, [](void*, const char*) {}, nullptr);
  return std::unique_ptr<PgConnection>(new PgConnection(handle));
}

PgConnection::~PgConnection() {
  PQfinish(handle_);
}

PgResult PgConnection::RunLocked(std::string_view sql, std::span<const PgValue> values) {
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
  pg_result* result = values.empty()
                          ? PQexec(handle_, text.c_str())
                          : PQexecParams(handle_, text.c_str(), static_cast<int>(pointers.size()),
                                         nullptr, pointers.data(), nullptr, nullptr, 0);
  const ExecStatusType status = result == nullptr ? PGRES_FATAL_ERROR : PQresultStatus(result);
  return PgResult(result, status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK);
}

PgResult PgConnection::Run(std::string_view sql, std::initializer_list<PgValue> values) {
  return Run(sql, std::span<const PgValue>(values.begin(), values.size()));
}

PgResult PgConnection::Run(std::string_view sql, std::span<const PgValue> values) {
  std::lock_guard lock(mutex_);
  PgResult result = RunLocked(sql, values);
  if (!result.Ok() && PQstatus(handle_) == CONNECTION_BAD) {
    // The server restarted or the network dropped the connection: one new connection, one
    // more try. A statement that failed for any other reason is not repeated.
    PQreset(handle_);
    if (PQstatus(handle_) == CONNECTION_OK) result = RunLocked(sql, values);
  }
  return result;
}

bool PgConnection::InTransaction(const std::function<bool(const Runner& run)>& work) {
  std::lock_guard lock(mutex_);
  if (PQstatus(handle_) == CONNECTION_BAD) PQreset(handle_);
  if (!RunLocked("BEGIN", {}).Ok()) return false;
  const Runner run = [this](std::string_view sql, std::span<const PgValue> values) {
    return RunLocked(sql, values);
  };
  if (work(run) && RunLocked("COMMIT", {}).Ok()) return true;
  RunLocked("ROLLBACK", {});
  return false;
}

}  // namespace qinghe
