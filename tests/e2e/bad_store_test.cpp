// qinghe-cli on a store that cannot be used: the message names the file and gives SQLite's
// reason, the exit status is a failure, and the file is left exactly as it was. A damaged table
// is a failure, not an empty list.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/date_time.h"
#include "cli_harness/cli_world.h"
#include "store/empty_store.h"
#include "store/item_store.h"
#include "store/sqlite_store.h"

namespace qinghe::testing {
namespace {

namespace fs = std::filesystem;

std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

class BadStoreTest : public CliWorld {
 protected:
  fs::path File() const { return dir_ / "sj.db"; }

  // A sound store of many pages: shops and items stored in the last days.
  void MakeStore() {
    SqliteStore db;
    ASSERT_TRUE(OpenLocalStore(db, File()));
    const std::string now = FullTimestamp(DateTime::Now());
    const std::string listed = FullTimestamp(DateTime::Now().AddDays(-1));
    for (int s = 0; s < 40; ++s) {
      ASSERT_TRUE(db.InsertShop("店铺" + std::to_string(s), "杭州", "10", std::to_string(100 + s),
                                "//logo", now));
    }
    for (int i = 0; i < 300; ++i) {
      ASSERT_TRUE(InsertNewItem(db, std::to_string(5000 + i), "//pic", "店铺1", "101",
                                "一件标题足够长的宝贝，好让表占好几页 " + std::to_string(i), listed,
                                "9.90", now));
    }
  }

  CliResult Run(const std::string& command) const {
    return RunCli({"--data-dir", dir_.string(), command}, dir_, std::chrono::seconds(30));
  }

  // The run failed, said which file and why, and left the file as it was.
  void ExpectRefused(const CliResult& r, const std::string& reason, const std::string& before) {
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find(File().string()), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
    EXPECT_EQ(Bytes(File()), before);
  }
};

TEST_F(BadStoreTest, AFileThatDoesNotOpenIsNamedWithItsReasonAndLeftAlone) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"garbage", "this is somebody's notes, not a database\n", "file is not a database"},
      // The reason SQLite gives for a header this short varies by release; the file is named.
      {"a database header cut short", std::string("SQLite format 3\0\4\0", 19), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(File(), c.bytes);
    for (const char* command : {"shops", "items"}) {
      ExpectRefused(Run(command), c.reason, c.bytes);
    }
  }
}

TEST_F(BadStoreTest, DamagedTablesAreReportedNotListedAsEmpty) {
  MakeStore();
  // The root page of each of the two tables is overwritten; the schema stays whole, so the file
  // opens and only reading the tables fails.
  std::vector<long> roots;
  {
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(File().c_str(), &handle), SQLITE_OK);
    sqlite3_stmt* rows = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(handle,
                                 "SELECT rootpage FROM sqlite_master WHERE name IN "
                                 "('dpjk_dp','dpjk_cp')",
                                 -1, &rows, nullptr),
              SQLITE_OK);
    while (sqlite3_step(rows) == SQLITE_ROW) roots.push_back(sqlite3_column_int(rows, 0));
    sqlite3_finalize(rows);
    sqlite3_close(handle);
  }
  ASSERT_EQ(roots.size(), 2u);
  std::string bytes = Bytes(File());
  for (const long page : roots) {
    ASSERT_GT(page, 1);
    for (std::size_t at = static_cast<std::size_t>(page - 1) * 1024;
         at < static_cast<std::size_t>(page) * 1024; ++at) {
      bytes[at] = static_cast<char>(0xA5);
    }
  }
  WriteBytes(File(), bytes);

  const CliResult items = Run("items");
  ExpectRefused(items, "database disk image is malformed", bytes);
  EXPECT_NE(items.err.find("读取宝贝数据失败"), std::string::npos) << items.err;
  const CliResult shops = Run("shops");
  ExpectRefused(shops, "database disk image is malformed", bytes);
  EXPECT_NE(shops.err.find("读取店铺数据失败"), std::string::npos) << shops.err;
}

TEST_F(BadStoreTest, ATruncatedStoreIsReportedNotListedAsEmpty) {
  MakeStore();
  const std::string cut = Bytes(File()).substr(0, 4 * 1024);
  WriteBytes(File(), cut);
  const CliResult r = Run("items");
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  EXPECT_NE(r.err.find(File().string()), std::string::npos) << r.err;
  EXPECT_EQ(Bytes(File()), cut);
}

TEST_F(BadStoreTest, AStoreAnotherProgramKeepsLockedIsNamedAsLocked) {
  MakeStore();
  const std::string before = Bytes(File());
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(File().c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  const CliResult r = Run("items");
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  ExpectRefused(r, "database is locked", before);
}

TEST_F(BadStoreTest, AReadOnlyStoreIsReadAndSaidToBeReadOnly) {
  MakeStore();
  fs::permissions(File(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  if (access(File().c_str(), W_OK) == 0) {
    fs::permissions(File(), fs::perms::owner_read | fs::perms::owner_write);
    GTEST_SKIP() << "the file stays writable for this user (the super-user)";
  }
  const std::string before = Bytes(File());
  const CliResult r = Run("items");
  fs::permissions(File(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find(File().string() + ": 只能读取"), std::string::npos) << r.err;
  EXPECT_EQ(Bytes(File()), before);
}

}  // namespace
}  // namespace qinghe::testing
