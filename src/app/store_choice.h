#pragma once

#include <filesystem>

namespace qinghe {

class LocalDb;
class MainWindow;

// Opens the store the window works on: sj.db in `data_folder`, or the shared PostgreSQL store
// its "数据存储" setting names. When the shared store cannot be reached the window says so and
// works on sj.db. True when a store is open.
bool OpenWindowStore(MainWindow& window, LocalDb& db, const std::filesystem::path& data_folder);

// The "数据存储" button of the monitoring tab: asks for the shared store's address (empty: sj.db)
// and keeps it in sj.db's settings for the next start. An address with a password is refused:
// the password goes into ~/.pgpass.
void InstallStoreChoiceButton(MainWindow& window, const std::filesystem::path& data_folder);

}  // namespace qinghe
