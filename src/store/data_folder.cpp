/*
 * Picks where the program keeps its data by trying, in order: an explicit folder, then the
 * executable's own folder when it is writable and outside the system program folders, then a
 * per-user folder. ChooseDataFolder decides from one struct of inputs. DataFolder fills that
 * struct from the running process, taking APPDATA and USERPROFILE on Windows and XDG_DATA_HOME and
 * HOME elsewhere.
 */
#include "store/data_folder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <system_error>

namespace qinghe {

namespace {

namespace fs = std::filesystem;

std::optional<fs::path> CreatedFolder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  // Success is judged by the folder existing afterwards, so a folder that already exists counts,
  // while a path taken by a plain file fails.
  if (!fs::is_directory(folder, error) || error) return std::nullopt;
  return folder;
}

std::string Environment(const char* name) {
  // Read at start-up only; nothing in the program changes its environment.
  const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe)
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

bool IsWritableFolder(const fs::path& folder) {
  std::error_code error;
  if (folder.empty() || !fs::is_directory(folder, error)) return false;
  // Asking the file system beats reading permission bits: it also covers read-only mounts,
  // access lists and the super-user.
  std::random_device random;
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  // The time stamp plus a random number makes it unlikely that two processes probing at once pick
  // the same name.
  const fs::path probe =
      folder / (".qinghe-probe-" + std::to_string(stamp) + "-" + std::to_string(random()));
  const std::u8string u8 = probe.u8string();
  // The x mode makes fopen fail when the file already exists, so an unrelated file of that name is
  // never opened or removed. The u8string keeps non-ASCII folder names as UTF-8 bytes.
  std::FILE* file = std::fopen(std::string(u8.begin(), u8.end()).c_str(), "wbx");
  if (file == nullptr) return false;
  std::fclose(file);
  fs::remove(probe, error);
  return true;
}

bool IsInstalledProgramFolder(const fs::path& folder) {
  const fs::path normal = folder.lexically_normal();
  for (const char* root : {"/usr", "/bin", "/sbin", "/opt"}) {
    const fs::path prefix(root);
    // mismatch walks path components, so /usr matches /usr/local/bin but not /usrx. The check end
    // == prefix.end() means every component of the root matched.
    const auto [end, unused] =
        std::mismatch(prefix.begin(), prefix.end(), normal.begin(), normal.end());
    if (end == prefix.end()) return true;
  }
  return false;
}

std::optional<fs::path> ChooseDataFolder(const DataFolderInputs& inputs) {
  if (!inputs.explicitFolder.empty()) return CreatedFolder(inputs.explicitFolder);
  if (!IsInstalledProgramFolder(inputs.executableFolder) &&
      IsWritableFolder(inputs.executableFolder)) {
    return inputs.executableFolder;
  }
  const fs::path xdg(inputs.xdgDataHome);
  // A relative XDG_DATA_HOME is ignored, and the choice falls through to HOME.
  if (!inputs.xdgDataHome.empty() && xdg.is_absolute()) return CreatedFolder(xdg / "qinghe");
  if (!inputs.home.empty()) {
    return CreatedFolder(fs::path(inputs.home) / ".local" / "share" / "qinghe");
  }
  return std::nullopt;
}

std::optional<fs::path> DataFolder(const fs::path& explicitFolder) {
  DataFolderInputs inputs;
  inputs.explicitFolder = explicitFolder;
  inputs.executableFolder = ExecutableFolder();
#ifdef _WIN32
  inputs.xdgDataHome = Environment("APPDATA");
  inputs.home = Environment("USERPROFILE");
#else
  inputs.xdgDataHome = Environment("XDG_DATA_HOME");
  inputs.home = Environment("HOME");
#endif
  return ChooseDataFolder(inputs);
}

}  // namespace qinghe
