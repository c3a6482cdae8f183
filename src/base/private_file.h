#pragma once

#include <filesystem>
#include <string_view>

namespace qinghe {

// Writes `text` to `path` as a file readable by its owner only: written to a new file of mode
// 0600 beside it, synced, then put in place by rename, so the text is never readable by
// others, not even while being written, and a failed write leaves the old file as it was.
bool WritePrivateFile(const std::filesystem::path& path, std::string_view text);

}  // namespace qinghe
