#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "store/store_backup.h"

namespace qinghe {

class Store;

// Key of the check box "每日自动备份"; value "1" when checked.
inline constexpr std::string_view kAutoBackupSettingKey = "auto_backup";
// How many daily backups are kept; older ones are removed.
inline constexpr int kDailyBackupsKept = 7;

// The folder of the daily backups: "backups" beside sj.db.
std::filesystem::path DailyBackupFolder(const std::filesystem::path& store_path);

// Takes the day's backup "sj-<date>.db" of the open sj.db of `db` when none exists for `date`
// (yyyy-MM-dd), then removes all but the newest kDailyBackupsKept. Nothing when the day's
// backup exists already or the store is a server; otherwise what the backup did.
std::optional<StoreFileResult> TakeDailyBackup(Store& store, std::string_view date);

}  // namespace qinghe
