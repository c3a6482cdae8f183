#pragma once

#include <filesystem>

namespace qinghe {

// An advisory lock on the file "<store>.lock" beside sj.db. Every process that has the store
// open holds it shared; a restore takes it exclusive, so a store is never replaced under a
// program that has it open, and nothing opens it while it is being replaced. SQLite's own locks
// cannot tell this: an idle program holds none of them between statements.
class StoreOpenLock {
 public:
  StoreOpenLock() = default;
  ~StoreOpenLock();
  StoreOpenLock(StoreOpenLock&& other) noexcept;
  StoreOpenLock& operator=(StoreOpenLock&& other) noexcept;
  StoreOpenLock(const StoreOpenLock&) = delete;
  StoreOpenLock& operator=(const StoreOpenLock&) = delete;

  enum class Result { kTaken, kHeldElsewhere, kUnavailable };

  // Takes the lock shared. While a restore holds it exclusive this waits, at most a few
  // seconds, then reports kHeldElsewhere. kUnavailable when the lock file cannot be created
  // (a read-only folder): the store then opens without it.
  Result TakeShared(const std::filesystem::path& store_path);
  // Takes the lock exclusive without waiting: kHeldElsewhere when any process has the store
  // open.
  Result TakeExclusive(const std::filesystem::path& store_path);

  void Release();
  bool Held() const { return fd_ >= 0; }

  // The lock file of a store.
  static std::filesystem::path LockPathOf(const std::filesystem::path& store_path);

 private:
  Result Take(const std::filesystem::path& store_path, bool exclusive);

  int fd_ = -1;
};

}  // namespace qinghe
