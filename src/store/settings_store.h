#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qinghe {

// The program's own settings, kept in sj.db in the table
// qinghe_settings(key TEXT PRIMARY KEY, value TEXT). The table is created by the first write;
// readers of the original two tables never look at it, so files stay usable by them.

// Key of the "定时自动更新" check box; value "1" when checked, "0" when not.
inline constexpr std::string_view kAutoUpdateSettingKey = "auto_update";

}  // namespace qinghe
