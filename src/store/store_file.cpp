/*
 * Finds out why a store file did not open, in the system's or SQLite's words, and tells which file
 * an open sj.db connection uses and whether it is read-only. Reason tries cheaper checks first:
 * the name, whether the file exists, whether it can be read, and then a read-only SQLite open with
 * a schema read.
 */
#include "store/store_file.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "store/local_db.h"
#include "store/sqlite_store.h"

namespace qinghe {
namespace {

// Copies the path's UTF-8 bytes into a plain string, the form SQLite's open and the messages take.
std::string Utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string Reason(const std::filesystem::path& path) {
  if (path.empty()) return "no file named";
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    // The open creates a missing file; it is missing because it could not be made.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    if (access(Utf8(folder).c_str(), W_OK) != 0) {
      return std::string("cannot be created: ") + std::generic_category().message(errno);
    }
    return "cannot be created";
  }
  if (std::FILE* file = std::fopen(Utf8(path).c_str(), "rb")) {
    std::fclose(file);
  } else {
    return std::generic_category().message(errno);
  }
  sqlite3* handle = nullptr;
  std::string reason;
  if (sqlite3_open_v2(Utf8(path).c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    reason = handle != nullptr ? sqlite3_errmsg(handle) : "cannot be opened";
  } else if (sqlite3_exec(handle, "SELECT count(*) FROM sqlite_master", nullptr, nullptr,
                          nullptr) != SQLITE_OK) {
    // Reading the schema is where a file that is no database, a damaged first page or a lock
    // another program holds shows.
    reason = sqlite3_errmsg(handle);
  } else {
    // The read-only open and the schema read both worked, so only the writable open can have
    // failed.
    reason = "cannot be opened for writing";
  }
  // SQLite needs the handle closed even when the open failed; a null handle is a no-op.
  sqlite3_close(handle);
  return reason;
}

}  // namespace

std::string StoreOpenProblem(const std::filesystem::path& path) {
  return Utf8(path) + ": " + Reason(path);
}

std::string StoreFileName(LocalDb& db) {
  const auto connection = db.Connection();
  if (!connection) return {};
  const char* name = sqlite3_db_filename(connection->Handle(), "main");
  return name == nullptr ? std::string() : std::string(name);
}

std::string StoreFileName(Store& store) {
  SqliteStore* file = store.LocalFile();
  return file == nullptr ? std::string() : StoreFileName(file->Db());
}

bool StoreIsReadOnly(Store& store) {
  SqliteStore* file = store.LocalFile();
  if (file == nullptr) return false;
  const auto connection = file->Db().Connection();
  // sqlite3_db_readonly returns -1 when there is no "main" database, so only 1 counts as
  // read-only.
  return connection && sqlite3_db_readonly(connection->Handle(), "main") == 1;
}

}  // namespace qinghe
