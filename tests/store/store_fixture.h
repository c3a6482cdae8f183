#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "store/empty_store.h"
#include "store/sqlite_store.h"

namespace qinghe::testing {

// A fresh folder under the system temp folder, removed with everything in it at the end.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qinghe-store-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Runs SQL on a second, independent connection to a file and returns the rows as texts
// (columns joined by '|'), so tests look at the file the way any other reader would.
inline std::vector<std::string> Rows(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* handle = nullptr;
  std::vector<std::string> rows;
  if (sqlite3_open_v2(file.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
      while (sqlite3_step(statement) == SQLITE_ROW) {
        std::string row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
          if (i > 0) row += '|';
          const auto* text = sqlite3_column_text(statement, i);
          row += text == nullptr ? "NULL" : reinterpret_cast<const char*>(text);
        }
        rows.push_back(row);
      }
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(handle);
  return rows;
}

// A store opened the way the program opens it, in a fresh folder.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(OpenLocalStore(db_, File())); }
  std::filesystem::path File() const { return folder_.Path() / "sj.db"; }
  std::vector<std::string> Select(const std::string& sql) const { return Rows(File(), sql); }

  TempFolder folder_;
  SqliteStore db_;
};

}  // namespace qinghe::testing
