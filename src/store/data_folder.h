#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qinghe {

// What the data-folder choice depends on, gathered by the caller so the choice itself is pure.
struct DataFolderInputs {
  std::filesystem::path explicitFolder;    // --data-dir; empty when not given
  std::filesystem::path executableFolder;  // folder holding the running program
  std::string xdgDataHome;                 // $XDG_DATA_HOME (%APPDATA% on Windows); may be empty
  std::string home;                        // $HOME; may be empty
};

// The folder that holds sj.db and the picture cache:
//  1. the explicit folder when given (created when missing);
//  2. else the executable's folder when it is writable (portable use) and not a folder of
//     installed programs (/usr/bin, /usr/local/bin, /bin, /opt/…: an installed program run
//     by root must not put its data there);
//  3. else $XDG_DATA_HOME/qinghe, or $HOME/.local/share/qinghe when XDG_DATA_HOME is empty or
//     not absolute (created when missing).
// nullopt when the chosen folder cannot be created, or no per-user folder can be named.
std::optional<std::filesystem::path> ChooseDataFolder(const DataFolderInputs& inputs);

// The folder of the running executable (empty when it cannot be found).
std::filesystem::path ExecutableFolder();

// ChooseDataFolder with the executable's folder and the environment of this process.
std::optional<std::filesystem::path> DataFolder(const std::filesystem::path& explicitFolder = {});

// The folder of the embedded browser's profile (the login's cookies) that the window and
// `qinghe-cli --browser` share, inside the data folder.
inline constexpr std::string_view kBrowserProfileFolder = "browser-profile";

// True for the folders installed programs live in: under /usr, /bin, /sbin or /opt.
bool IsInstalledProgramFolder(const std::filesystem::path& folder);

// True when a file can be created in `folder`.
bool IsWritableFolder(const std::filesystem::path& folder);

}  // namespace qinghe
