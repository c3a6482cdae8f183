/*
 * Makes one copy of the open store file per day in a backups folder beside it, named by date, and
 * keeps only the newest kDailyBackupsKept. Because the names embed yyyy-MM-dd dates, sorting the
 * paths puts them in date order for pruning.
 */
#include "store/daily_backup.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "store/store.h"

namespace qinghe {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPrefix = "sj-";
constexpr std::string_view kSuffix = ".db";

bool IsDailyBackupName(const std::string& name) {
  // The name must be exactly prefix plus ten characters plus suffix, so 3 + 10 + 3 = 16
  // characters. The ten middle characters themselves are not checked.
  return name.size() == kPrefix.size() + 10 + kSuffix.size() && name.starts_with(kPrefix) &&
         name.ends_with(kSuffix);
}

// Removes all but the newest `keep` daily backups; the date in the name orders them.
void PruneDailyBackups(const fs::path& folder, int keep) {
  std::vector<fs::path> backups;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.is_regular_file(ec) && IsDailyBackupName(entry.path().filename().string())) {
      backups.push_back(entry.path());
    }
  }
  // Paths in one folder differ only by name, and yyyy-MM-dd names sort oldest first.
  std::sort(backups.begin(), backups.end());
  // Zero or negative when there are at most keep backups, and then the loop removes nothing.
  const auto excess = static_cast<std::ptrdiff_t>(backups.size()) - keep;
  for (std::ptrdiff_t i = 0; i < excess; ++i) fs::remove(backups[i], ec);
}

}  // namespace

fs::path DailyBackupFolder(const fs::path& store_path) {
  return store_path.parent_path() / "backups";
}

std::optional<StoreFileResult> TakeDailyBackup(Store& store, std::string_view date) {
  const fs::path store_path = OpenStorePath(store);
  if (store_path.empty()) return std::nullopt;
  const fs::path folder = DailyBackupFolder(store_path);
  const fs::path target =
      folder / (std::string(kPrefix) + std::string(date) + std::string(kSuffix));
  std::error_code ec;
  // A file already present for the date means that day is done, so it is never redone or
  // overwritten.
  if (fs::exists(target, ec)) return std::nullopt;
  fs::create_directories(folder, ec);
  StoreFileResult result = BackupStore(store, target);
  // Pruning runs only after a successful backup, so a failed backup never removes the older
  // copies.
  if (result.ok) PruneDailyBackups(folder, kDailyBackupsKept);
  return result;
}

}  // namespace qinghe
