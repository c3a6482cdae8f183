#include "store/local_db.h"

#include <sqlite3.h>

#include <cstdio>
#include <string>

namespace qinghe {

namespace {

std::string PathToUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

bool CanReadFile(const std::string& utf8Path) {
  std::FILE* file = std::fopen(utf8Path.c_str(), "rb");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

}  // namespace

LocalDb::~LocalDb() {
  Close();
}

bool LocalDb::Open(const std::filesystem::path& path, bool create) {
  Close();
  if (path.empty()) return false;
  const std::string utf8Path = PathToUtf8(path);
  if (!create && !CanReadFile(utf8Path)) return false;
  // Held for as long as the file is open here, so a restore never replaces it underneath.
  StoreOpenLock open_lock;
  if (open_lock.TakeShared(path) == StoreOpenLock::Result::kHeldElsewhere) return false;

  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;
  if (create) flags |= SQLITE_OPEN_CREATE;
  sqlite3* handle = nullptr;
  const int rc = sqlite3_open_v2(utf8Path.c_str(), &handle, flags, nullptr);
  // Whatever happened, the handle (possibly null) is owned from here on and closed on failure.
  auto connection = std::make_shared<StoreConnection>(handle);
  if (rc != SQLITE_OK || handle == nullptr) return false;

  int timeout = 0;
  {
    std::lock_guard lock(mutex_);
    timeout = busy_timeout_ms_;
  }
  sqlite3_busy_timeout(handle, timeout);
  // Durability wins over write speed: every commit is fully synced, including the journal's
  // header, so neither a killed process nor a power cut mid-commit damages the file. An update
  // is bound by the gateway's pacing, not by commits. A setting of this connection: the file
  // itself does not change.
  sqlite3_exec(handle, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
  // A commit empties the rollback journal instead of deleting it, so the next one need not
  // create the file again: a quarter to a third less time per write on ext4. The empty
  // "sj.db-journal" that stays beside the file is not a hot journal to any reader.
  sqlite3_exec(handle, "PRAGMA journal_mode=TRUNCATE", nullptr, nullptr, nullptr);
  // Opening does not read the file; reading the schema does. This is where a file that is not a
  // database, or one another process keeps locked, is refused.
  if (sqlite3_exec(handle, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) !=
      SQLITE_OK) {
    return false;
  }
  std::lock_guard lock(mutex_);
  connection_ = std::move(connection);
  open_lock_ = std::move(open_lock);
  return true;
}

bool LocalDb::Close() {
  std::shared_ptr<StoreConnection> detached;
  {
    std::lock_guard lock(mutex_);
    detached.swap(connection_);
    open_lock_.Release();
  }
  // The handle closes here unless a result set or cursor still holds it; it then closes when
  // that one is released.
  return true;
}

bool LocalDb::IsOpen() const {
  std::lock_guard lock(mutex_);
  return connection_ != nullptr;
}

void LocalDb::SetBusyTimeout(int milliseconds) {
  std::lock_guard lock(mutex_);
  busy_timeout_ms_ = milliseconds < 0 ? 0 : milliseconds;
}

std::shared_ptr<StoreConnection> LocalDb::Connection() const {
  std::lock_guard lock(mutex_);
  return connection_;
}

bool LocalDb::Execute(std::string_view sql, std::initializer_list<std::string_view> values) {
  const auto connection = Connection();
  if (!connection || sql.empty()) return false;
  if (values.size() == 0) {
    const std::string text(sql);
    return sqlite3_exec(connection->Handle(), text.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  CachedStatement statement = PrepareBound(*connection, sql, values);
  if (!statement) return false;
  int rc = SQLITE_ROW;
  while (rc == SQLITE_ROW) rc = sqlite3_step(statement.get());
  return rc == SQLITE_DONE;
}

ResultSet LocalDb::Query(std::string_view sql, std::initializer_list<std::string_view> values) {
  auto connection = Connection();
  if (!connection || sql.empty()) return ResultSet();
  CachedStatement statement = PrepareBound(*connection, sql, values);
  if (!statement) return ResultSet();
  return ResultSet(std::move(statement));
}

bool LocalDb::HasTable(std::string_view table) {
  ResultSet rows = Query("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?", {table});
  return rows.Next();
}

}  // namespace qinghe
