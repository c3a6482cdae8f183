#include "store/write_transaction.h"

#include <sqlite3.h>

#include "store/local_db.h"

namespace qinghe {
namespace {

bool Run(const std::shared_ptr<StoreConnection>& connection, const char* sql) {
  return sqlite3_exec(connection->Handle(), sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace

WriteTransaction::WriteTransaction(LocalDb& db) {
  auto connection = db.Connection();
  if (!connection) return;
  // The connection is opened serialized, so it has a lock of its own, and that lock lets its
  // holder in again: every SQLite call of this thread goes on, every other thread's waits.
  held_ = sqlite3_db_mutex(connection->Handle());
  if (held_ != nullptr) sqlite3_mutex_enter(held_);
  if (!Run(connection, "BEGIN IMMEDIATE")) {
    Leave();
    return;
  }
  connection_ = std::move(connection);
}

WriteTransaction::~WriteTransaction() {
  // A failed statement may have ended the transaction already; then there is nothing to undo.
  if (connection_ && sqlite3_get_autocommit(connection_->Handle()) == 0) {
    Run(connection_, "ROLLBACK");
  }
  Leave();
}

bool WriteTransaction::Commit() {
  if (!connection_) return false;
  const bool committed = Run(connection_, "COMMIT");
  if (committed) {
    Leave();
    connection_.reset();
  }
  return committed;
}

void WriteTransaction::Leave() {
  if (held_ != nullptr) sqlite3_mutex_leave(held_);
  held_ = nullptr;
}

}  // namespace qinghe
