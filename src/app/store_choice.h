#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qinghe {

class ChosenStore;
class MainWindow;

// What opening the window's store came to: whether a store is open, and the log lines that say
// which one (or why none). The window writes them after its first line.
struct WindowStoreOpening {
  bool open = false;
  std::vector<std::string> log_lines;
};

// Opens the store the window works on: sj.db in `data_folder`, or the shared PostgreSQL store
// its "数据存储" setting names. When the shared store cannot be reached the lines say so and the
// window works on sj.db.
WindowStoreOpening OpenWindowStore(ChosenStore& db, const std::filesystem::path& data_folder);

// The "数据存储" button of the monitoring tab: asks for the shared store's address (empty: sj.db)
// and keeps it in sj.db's settings for the next start. An address with a password is refused:
// the password goes into ~/.pgpass.
void InstallStoreChoiceButton(MainWindow& window, const std::filesystem::path& data_folder);

}  // namespace qinghe
