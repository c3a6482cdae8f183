#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace qinghe {

class SqliteStore;

// The bytes of an empty sj.db: tables dpjk_dp and dpjk_cp with their primary keys and no rows,
// page size 1024, UTF-8, schema format 4, rollback journal, user version 0. Built with SQLite on
// each call. Empty when SQLite cannot build it.
std::vector<std::uint8_t> EmptyStoreImage();

// Start-up step for the store: when no file exists at `path`, writes EmptyStoreImage() there (a
// failed write is not reported; the open below then fails). Opens the file with `db`, then adds
// the indexes the queries need (dpjk_cp(id, time), dpjk_cp(time), dpjk_dp(id)) and our item
// history table when absent; nothing else about an existing file changes. True when the open
// succeeded: the caller logs "本地数据库连接成功" or "本地数据库连接失败".
bool OpenLocalStore(SqliteStore& store, const std::filesystem::path& path);

}  // namespace qinghe
