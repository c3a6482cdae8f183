#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "store/result_set.h"
#include "store/store_connection.h"
#include "store/store_open_lock.h"

namespace qinghe {

// The one connection to sj.db that every thread shares. SQLite runs it in serialized mode, so
// each SQLite call is atomic; the mutex here only guards which connection is current. Every
// result set and cursor keeps the connection alive while it exists, so Close() from one thread
// never pulls the connection from under a statement that another thread is still stepping:
// the statement finishes on the detached connection, which closes when its last user lets go,
// and every operation started after Close() fails quietly.
class LocalDb {
 public:
  LocalDb() = default;
  ~LocalDb();
  LocalDb(const LocalDb&) = delete;
  LocalDb& operator=(const LocalDb&) = delete;

  // Closes any open connection, then opens `path` read-write. Fails when the path is empty, when
  // `create` is false and the file does not exist or cannot be read, when the file is not an
  // SQLite database, or when its schema cannot be read (for example another process holds it
  // locked for longer than the busy timeout), or while a restore is replacing the file. While
  // open, the store's open lock (store_open_lock.h) is held shared.
  bool Open(const std::filesystem::path& path, bool create = false);

  // Closes the connection if one is open. Always true: statements still running on another
  // thread keep the detached connection until they are released.
  bool Close();

  bool IsOpen() const;

  // How long one statement waits for a lock held by another process, applied at the next Open.
  void SetBusyTimeout(int milliseconds);

  // Runs one statement that yields no rows. `values` are bound to its `?` placeholders in order.
  // Without values the text may hold several statements. False when the connection is not open,
  // the text is empty, or SQLite reports an error.
  bool Execute(std::string_view sql, std::initializer_list<std::string_view> values = {});

  // Prepares one SELECT with `values` bound to its `?` placeholders; nothing is stepped. When the
  // connection is not open, the text is empty or preparation fails, the result set is invalid.
  ResultSet Query(std::string_view sql, std::initializer_list<std::string_view> values = {});

  // Whether sj.db holds a table of this name. False when the connection is not open, so the
  // routines that read a table that may not be there yet check it first.
  bool HasTable(std::string_view table);

  // The current connection (null when closed); cursors and result sets hold it while they live.
  std::shared_ptr<StoreConnection> Connection() const;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<StoreConnection> connection_;
  StoreOpenLock open_lock_;
  int busy_timeout_ms_ = 3000;
};

}  // namespace qinghe
