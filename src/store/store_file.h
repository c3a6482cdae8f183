#pragma once

#include <filesystem>
#include <string>

namespace qinghe {

class LocalDb;
class Store;

// Why the store file at `path` does not open, in the system's or SQLite's words, after the
// file: "/data/sj.db: file is not a database", "…: database is locked", "…: Permission denied".
// Looks at the file read-only and never waits for a lock, so it changes nothing and costs
// nothing when the open has just failed.
std::string StoreOpenProblem(const std::filesystem::path& path);

// The file of an open sj.db connection (empty for a server store or a closed one).
std::string StoreFileName(LocalDb& db);
std::string StoreFileName(Store& store);

// The open sj.db can be read but not written (a read-only file or folder): SQLite opens such a
// file without saying so, and every write then fails.
bool StoreIsReadOnly(Store& store);

}  // namespace qinghe
