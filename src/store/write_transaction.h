#pragma once

#include <memory>
#include <mutex>

namespace qinghe {

class LocalDb;
class StoreConnection;

// One write transaction on sj.db's shared connection, for writes that must land together or
// not at all (an item's details and its history row). BEGIN IMMEDIATE takes the file's write
// lock at once, so the commit cannot fail for a lock another process took in between; a
// process-wide mutex keeps a second thread from beginning while one transaction is open.
// Statements other threads run on the connection meanwhile join the transaction and are
// committed with it. Destroyed without Commit(), it rolls back.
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
  std::unique_lock<std::mutex> lock_;
  std::shared_ptr<StoreConnection> connection_;
};

}  // namespace qinghe
