#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qinghe {

class LocalDb;

// The program's own settings, kept in sj.db in the table
// qinghe_settings(key TEXT PRIMARY KEY, value TEXT). The table is created by the first write;
// readers of the original two tables never look at it, so files stay usable by them.

// Key of the "定时自动更新" check box; value "1" when checked, "0" when not.
inline constexpr std::string_view kAutoUpdateSettingKey = "auto_update";

// The stored value of `key`; nothing when the key or the table is absent or the store is closed.
std::optional<std::string> ReadSetting(LocalDb& db, std::string_view key);

// Stores `value` under `key`, replacing an earlier value; creates the table when missing.
// False when the store is not open or the write fails.
bool WriteSetting(LocalDb& db, std::string_view key, std::string_view value);

}  // namespace qinghe
