#pragma once

#include <memory>

struct sqlite3_mutex;

namespace qinghe {

class LocalDb;
class StoreConnection;

// One write transaction on sj.db's shared connection, for writes that must land together or
// not at all (an item's details and its history row). From BEGIN to COMMIT or ROLLBACK it holds
// the connection alone (SQLite's own lock of the connection, which the transaction's thread may
// take again): another thread's statement waits until the transaction has ended, so it neither
// joins the transaction nor is undone by its rollback, and sees no half-written state. BEGIN
// IMMEDIATE takes the file's write lock at once, so the commit cannot fail for a lock another
// process took in between. Destroyed without Commit(), it rolls back.
class WriteTransaction {
 public:
  explicit WriteTransaction(LocalDb& db);
  ~WriteTransaction();
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;

  // False when the store is closed or the write lock could not be had in the busy timeout.
  bool Begun() const { return connection_ != nullptr; }

  // Commits; false when not begun or the commit failed (SQLite has then rolled back).
  bool Commit();

 private:
  void Leave();

  std::shared_ptr<StoreConnection> connection_;
  sqlite3_mutex* held_ = nullptr;  // the connection's lock while the transaction is open
};

}  // namespace qinghe
