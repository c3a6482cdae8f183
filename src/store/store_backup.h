#pragma once

#include <filesystem>
#include <stop_token>
#include <string>

namespace qinghe {

class Store;

// Texts of backups and restores, shown in the log, on stderr and in message boxes.
inline constexpr const char* kBackupDoneText = "数据备份完成：";
inline constexpr const char* kBackupFailedText = "数据备份失败：";
inline constexpr const char* kBackupServerStoreText =
    "共享数据库（PostgreSQL）请用 pg_dump 备份，见说明文档";
inline constexpr const char* kRestoreDoneText = "数据恢复完成，原数据库保存为 ";
inline constexpr const char* kRestoreRefusedText = "不能恢复：";
inline constexpr const char* kNotSqliteText = "不是 SQLite 数据库文件";
inline constexpr const char* kDamagedText = "数据库文件已损坏";
inline constexpr const char* kForeignText = "不是本程序的数据文件，缺少表 ";
inline constexpr const char* kStoreInUseText = "数据库正被另一个程序使用，请先关闭它";
inline constexpr const char* kCannotReadText = "无法读取文件";

// What a backup or a restore did: ok, or the reason it did nothing.
struct StoreFileResult {
  bool ok = false;
  std::string reason;
};

// Copies the open sj.db of `db` to `target` as one consistent snapshot: SQLite's online backup
// from a connection of its own, so it runs while other threads and processes keep writing (a
// writer waits for the copy, at most its busy timeout), then an integrity check of the copy,
// then an atomic rename onto `target`. `target` is never left half-written: on any failure it is
// untouched and the temporary copy is removed. Fails for a server store (kBackupServerStoreText).
StoreFileResult BackupStore(Store& store, const std::filesystem::path& target,
                            const std::stop_token& stop = {});

// Whether `file` is a sound store of this program: an SQLite file whose integrity check passes
// and that holds the shop and item tables. The reason names what is wrong.
StoreFileResult CheckStoreFile(const std::filesystem::path& file);

// Replaces the store at `store_path` by a copy of `file`, after CheckStoreFile. Refused, with
// nothing changed, while any process has the store open. The replaced file is kept as
// "<store>.before-restore" (an older one of that name is overwritten), together with its
// rollback journal when that was not empty, so the old file is never paired with a foreign
// journal and never loses an interrupted transaction.
StoreFileResult RestoreStore(const std::filesystem::path& file,
                             const std::filesystem::path& store_path);

// The path "<store>.before-restore".
std::filesystem::path BeforeRestorePath(const std::filesystem::path& store_path);

// The file name of sj.db's folder that the store has open; empty for a server store or a
// closed one.
std::filesystem::path OpenStorePath(Store& store);

}  // namespace qinghe
