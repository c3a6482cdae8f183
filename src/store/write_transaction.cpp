#include "store/write_transaction.h"

#include <sqlite3.h>

#include "store/local_db.h"

namespace qinghe {
namespace {

std::mutex& TransactionMutex() {
  static std::mutex mutex;
  return mutex;
}

bool Run(const std::shared_ptr<StoreConnection>& connection, const char* sql) {
  return sqlite3_exec(connection->Handle(), sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace

WriteTransaction::WriteTransaction(LocalDb& db) : lock_(TransactionMutex()) {
  auto connection = db.Connection();
  if (connection && Run(connection, "BEGIN IMMEDIATE")) connection_ = std::move(connection);
}

WriteTransaction::~WriteTransaction() {
  // A failed statement may have ended the transaction already; then there is nothing to undo.
  if (connection_ && sqlite3_get_autocommit(connection_->Handle()) == 0) {
    Run(connection_, "ROLLBACK");
  }
}

bool WriteTransaction::Commit() {
  if (!connection_) return false;
  const bool committed = Run(connection_, "COMMIT");
  if (committed) connection_.reset();
  return committed;
}

}  // namespace qinghe
