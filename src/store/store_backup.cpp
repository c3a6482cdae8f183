#include "store/store_backup.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <system_error>
#include <thread>

#include "store/local_db.h"
#include "store/sqlite_store.h"
#include "store/store_open_lock.h"

namespace qinghe {

namespace {

namespace fs = std::filesystem;

// How long a backup waits for a writer of another connection to finish its commit.
constexpr auto kSourceWait = std::chrono::seconds(30);
constexpr int kSourceBusyMs = 10000;
constexpr std::array<const char*, 2> kOurTables = {"dpjk_dp", "dpjk_cp"};

struct HandleCloser {
  void operator()(sqlite3* handle) const { sqlite3_close_v2(handle); }
};
using Handle = std::unique_ptr<sqlite3, HandleCloser>;

StoreFileResult Fail(std::string reason) {
  return {false, std::move(reason)};
}

std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

Handle OpenHandle(const fs::path& path, int flags, std::string* error) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(Utf8(path).c_str(), &raw, flags, nullptr);
  Handle handle(raw);
  if (rc != SQLITE_OK) {
    if (error) *error = raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    return nullptr;
  }
  return handle;
}

// A name beside `path` that no other backup of this or another process uses at the same time.
fs::path TemporaryBeside(const fs::path& path) {
  static std::atomic<unsigned> counter{0};
  fs::path temp = path;
  temp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  return temp;
}

// Flushes a file or folder to the disk, so a rename that follows never exposes an unwritten
// file after a power cut.
bool SyncPath(const fs::path& path) {
  const int fd = ::open(Utf8(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

fs::path FolderOf(const fs::path& path) {
  return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

// The first line of SQLite's integrity check, "ok" for a sound file.
std::string IntegrityOf(sqlite3* handle) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(handle, "PRAGMA integrity_check(1)", -1, &raw, nullptr) != SQLITE_OK) {
    return sqlite3_errmsg(handle);
  }
  std::string first;
  if (sqlite3_step(raw) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(raw, 0);
    first = text != nullptr ? reinterpret_cast<const char*>(text) : "";
  } else {
    first = sqlite3_errmsg(handle);
  }
  sqlite3_finalize(raw);
  return first;
}

bool HasTableNamed(sqlite3* handle, const char* table) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(handle, "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?", -1,
                         &raw, nullptr) != SQLITE_OK) {
    return false;
  }
  sqlite3_bind_text(raw, 1, table, -1, SQLITE_STATIC);
  const bool found = sqlite3_step(raw) == SQLITE_ROW;
  sqlite3_finalize(raw);
  return found;
}

bool HasSqliteHeader(const fs::path& file, bool* readable) {
  std::ifstream in(file, std::ios::binary);
  *readable = static_cast<bool>(in);
  if (!in) return false;
  std::array<char, 16> header{};
  in.read(header.data(), header.size());
  return in.gcount() == static_cast<std::streamsize>(header.size()) &&
         std::memcmp(header.data(), "SQLite format 3", header.size()) == 0;
}

// Copies the live store into `temp`; the reason on failure.
std::string CopyLiveStore(const fs::path& source_path, const fs::path& temp,
                          const std::stop_token& stop) {
  std::string error;
  Handle source = OpenHandle(source_path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, &error);
  if (!source) return error;
  sqlite3_busy_timeout(source.get(), kSourceBusyMs);
  Handle copy =
      OpenHandle(temp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, &error);
  if (!copy) return error;
  // The copy is a private file until the rename; it is synced once, as a whole, before that.
  sqlite3_exec(copy.get(), "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", nullptr, nullptr,
               nullptr);
  sqlite3_backup* backup = sqlite3_backup_init(copy.get(), "main", source.get(), "main");
  if (backup == nullptr) return sqlite3_errmsg(copy.get());
  // One step copies every page under one read lock: the copy is the store as of one moment,
  // every transaction committed before it included, none half.
  const auto deadline = std::chrono::steady_clock::now() + kSourceWait;
  int rc = SQLITE_OK;
  for (;;) {
    rc = sqlite3_backup_step(backup, -1);
    if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) break;
    if (stop.stop_requested() || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE) return sqlite3_errstr(rc);
  const std::string integrity = IntegrityOf(copy.get());
  if (integrity != "ok") return std::string(kDamagedText) + "：" + integrity;
  return {};
}

}  // namespace

fs::path OpenStorePath(Store& store) {
  SqliteStore* file = store.LocalFile();
  if (file == nullptr) return {};
  const auto connection = file->Db().Connection();
  if (!connection) return {};
  const char* name = sqlite3_db_filename(connection->Handle(), "main");
  return name == nullptr ? fs::path() : fs::path(name);
}

fs::path BeforeRestorePath(const fs::path& store_path) {
  fs::path before = store_path;
  before += ".before-restore";
  return before;
}

StoreFileResult BackupStore(Store& store, const fs::path& target, const std::stop_token& stop) {
  if (store.IsOpen() && store.LocalFile() == nullptr) return Fail(kBackupServerStoreText);
  const fs::path source = OpenStorePath(store);
  if (source.empty()) return Fail("数据库未打开");
  std::error_code ec;
  if (fs::equivalent(source, target, ec)) return Fail("备份文件不能是数据库本身");

  const fs::path temp = TemporaryBeside(target);
  const std::string error = CopyLiveStore(source, temp, stop);
  if (!error.empty() || !SyncPath(temp)) {
    fs::remove(temp, ec);
    return Fail(error.empty() ? "无法写入 " + Utf8(temp) : error);
  }
  fs::rename(temp, target, ec);
  if (ec) {
    fs::remove(temp, ec);
    return Fail("无法写入 " + Utf8(target));
  }
  SyncPath(FolderOf(target));
  return {true, {}};
}

StoreFileResult CheckStoreFile(const fs::path& file) {
  bool readable = false;
  if (!HasSqliteHeader(file, &readable)) {
    return Fail(readable ? kNotSqliteText : std::string(kCannotReadText));
  }
  std::string error;
  Handle handle = OpenHandle(file, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, &error);
  if (!handle) return Fail(std::string(kDamagedText) + "：" + error);
  const std::string integrity = IntegrityOf(handle.get());
  if (integrity != "ok") return Fail(std::string(kDamagedText) + "：" + integrity);
  for (const char* table : kOurTables) {
    if (!HasTableNamed(handle.get(), table)) return Fail(std::string(kForeignText) + table);
  }
  return {true, {}};
}

StoreFileResult RestoreStore(const fs::path& file, const fs::path& store_path) {
  bool readable = false;
  HasSqliteHeader(file, &readable);
  if (!readable) return Fail(std::string(kCannotReadText) + " " + Utf8(file));

  StoreOpenLock lock;
  const StoreOpenLock::Result taken = lock.TakeExclusive(store_path);
  if (taken == StoreOpenLock::Result::kHeldElsewhere) return Fail(kStoreInUseText);
  if (taken == StoreOpenLock::Result::kUnavailable) {
    return Fail("无法写入 " + Utf8(FolderOf(store_path)));
  }
  std::error_code ec;
  if (fs::exists(store_path, ec)) {
    // A program of another kind (an SQLite shell) takes no open lock; SQLite's own lock shows
    // whether it is reading or writing now.
    std::string error;
    Handle current = OpenHandle(store_path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, &error);
    if (!current || sqlite3_exec(current.get(), "BEGIN EXCLUSIVE; ROLLBACK", nullptr, nullptr,
                                 nullptr) != SQLITE_OK) {
      return Fail(kStoreInUseText);
    }
  }

  // The copy is checked, not the original, so what is checked is what goes in.
  const fs::path temp = TemporaryBeside(store_path);
  fs::copy_file(file, temp, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    fs::remove(temp, ec);
    return Fail("无法写入 " + Utf8(temp));
  }
  const StoreFileResult check = CheckStoreFile(temp);
  if (!check.ok || !SyncPath(temp)) {
    fs::remove(temp, ec);
    return check.ok ? Fail("无法写入 " + Utf8(temp)) : check;
  }

  if (fs::exists(store_path, ec)) {
    const fs::path before = BeforeRestorePath(store_path);
    fs::path before_journal = before;
    before_journal += "-journal";
    fs::path journal = store_path;
    journal += "-journal";
    fs::remove(before, ec);
    fs::remove(before_journal, ec);
    // A hard link keeps the old file whole while the rename below replaces the name.
    fs::create_hard_link(store_path, before, ec);
    if (ec) fs::copy_file(store_path, before, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      fs::remove(temp, ec);
      return Fail("无法写入 " + Utf8(before));
    }
    // A journal left by an interrupted write belongs to the old file: it goes with it, or
    // SQLite would play it back into the restored one.
    if (fs::exists(journal, ec) && fs::file_size(journal, ec) > 0) {
      fs::rename(journal, before_journal, ec);
    } else {
      fs::remove(journal, ec);
    }
  }
  fs::rename(temp, store_path, ec);
  if (ec) {
    fs::remove(temp, ec);
    return Fail("无法写入 " + Utf8(store_path));
  }
  SyncPath(FolderOf(store_path));
  return {true, {}};
}

}  // namespace qinghe
