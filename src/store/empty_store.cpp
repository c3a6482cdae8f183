/*
 * Builds an empty sj.db image in an in-memory SQLite database and, at start-up, writes it where no
 * file exists yet before opening. OpenLocalStore runs the steps in order: it creates the file when
 * missing, opens it without create, then adds the indexes and the history table, so an existing
 * file keeps its rows.
 */
#include "store/empty_store.h"

#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <system_error>

#include "store/local_db.h"
#include "store/sqlite_store.h"

namespace qinghe {

namespace {

constexpr const char* kSchema =
    "PRAGMA page_size=1024;"
    "PRAGMA encoding='UTF-8';"
    "PRAGMA legacy_file_format=OFF;"
    "CREATE TABLE \"dpjk_dp\" ("
    "\"name\" TEXT NOT NULL, \"area\" TEXT, \"totalSold\" TEXT, \"id\" TEXT NOT NULL, "
    "\"logo\" TEXT, \"time\" TEXT, \"zdxz\" TEXT, \"sxtime\" TEXT, "
    "PRIMARY KEY (\"name\" ASC, \"id\" ASC));"
    "CREATE TABLE \"dpjk_cp\" ("
    "\"itemId\" TEXT NOT NULL, \"itemPic\" TEXT, \"name\" TEXT, \"id\" TEXT, \"title\" TEXT, "
    "\"time\" TEXT, \"sjtime\" TEXT, \"price\" TEXT, \"tjtime\" TEXT, \"priceText\" TEXT, "
    "\"vagueSellCount\" TEXT, \"totalCount\" TEXT, \"favcount\" TEXT, \"sxtime\" TEXT, "
    "PRIMARY KEY (\"itemId\" ASC));";

// Indexes the count, lookup and date-range queries need; the primary keys cover the rest.
constexpr const char* kIndexes[] = {
    "CREATE INDEX IF NOT EXISTS \"qinghe_cp_id_time\" ON \"dpjk_cp\" (\"id\", \"time\")",
    "CREATE INDEX IF NOT EXISTS \"qinghe_cp_time\" ON \"dpjk_cp\" (\"time\")",
    "CREATE INDEX IF NOT EXISTS \"qinghe_dp_id\" ON \"dpjk_dp\" (\"id\")",
};

bool WriteNewFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  const std::u8string u8 = path.u8string();
  const std::string utf8(u8.begin(), u8.end());
  // "x": never replace a file that appeared meanwhile.
  std::FILE* file = std::fopen(utf8.c_str(), "wbx");
  if (file == nullptr) return false;
  // fclose is checked too, since buffered bytes may only reach the file, and fail, when it closes.
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    // A partial file would later open as a broken database; leave none behind.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return false;
  }
  return true;
}

}  // namespace

// sqlite3_serialize with no flags hands back a copy that SQLite allocated, which is copied into
// the vector and freed here; any failure leaves the vector empty.
std::vector<std::uint8_t> EmptyStoreImage() {
  sqlite3* handle = nullptr;
  if (sqlite3_open_v2(":memory:", &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    // SQLite may hand out a handle even when opening fails, so it is closed on that path too.
    sqlite3_close(handle);
    return {};
  }
  std::vector<std::uint8_t> image;
  if (sqlite3_exec(handle, kSchema, nullptr, nullptr, nullptr) == SQLITE_OK) {
    sqlite3_int64 size = 0;
    unsigned char* bytes = sqlite3_serialize(handle, "main", &size, 0);
    if (bytes != nullptr && size > 0) image.assign(bytes, bytes + size);
    sqlite3_free(bytes);
  }
  sqlite3_close(handle);
  return image;
}

bool OpenLocalStore(SqliteStore& store, const std::filesystem::path& path) {
  std::error_code error;
  if (!path.empty() && !std::filesystem::exists(path, error) && !error) {
    const auto image = EmptyStoreImage();
    if (!image.empty()) WriteNewFile(path, image);
  }
  // Opened without create, so when the image could not be written SQLite never makes a schema-less
  // file here and the open fails instead.
  if (!store.Open(path, false)) return false;
  // Best effort: on a read-only file the queries still give the same results, only slower.
  for (const char* statement : kIndexes) store.Db().Execute(statement);
  store.EnsureItemHistoryTable();
  return true;
}

}  // namespace qinghe
