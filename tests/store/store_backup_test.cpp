/*
 * Tests for copying the store to a backup file, restoring a backup over the store, and the
 * once-a-day backup with its limit on kept files. Files are compared byte by byte to prove a
 * refused step changed nothing. The store folder is listed to prove no temporary files stay
 * behind. The fixture adds numbered shops in one transaction and counts shops through a separate
 * connection. Backups go to a second temporary folder, so anything left in the store folder shows
 * up on its own.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "store/daily_backup.h"
#include "store/local_db.h"
#include "store/store.h"
#include "store/store_backup.h"
#include "store/store_fixture.h"

namespace qinghe::testing {
namespace {

namespace fs = std::filesystem;

// Reads the whole file into a string, for byte-for-byte comparisons.
std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteBytes(const fs::path& file, const std::string& bytes) {
  // The truncate flag makes shorter content replace the old file completely.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Files of the folder other than the ones named: what a failed step left behind.
std::vector<std::string> OtherFiles(const fs::path& folder, const std::vector<std::string>& known) {
  std::vector<std::string> others;
  // Lists only the folder's top level, without descending into subfolders.
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (std::find(known.begin(), known.end(), name) == known.end()) others.push_back(name);
  }
  return others;
}

class StoreBackupTest : public StoreTest {
 protected:
  // Adds `count` shops with ids from `first` on.
  void AddShops(int first, int count) {
    // The whole batch is written inside one transaction and committed at once.
    ASSERT_TRUE(db_.Db().Execute("begin"));
    for (int i = first; i < first + count; ++i) {
      const std::string id = std::to_string(i);
      ASSERT_TRUE(db_.Db().Execute("insert into dpjk_dp(name, id) values(?, ?)", {"店" + id, id}));
    }
    ASSERT_TRUE(db_.Db().Execute("commit"));
  }
  std::string ShopCount(const fs::path& file) const {
    const auto rows = Rows(file, "select count(*) from dpjk_dp");
    // A query that returns no rows gives a marker that can never equal a count, so it fails the
    // comparison instead of indexing an empty vector.
    return rows.empty() ? "<unreadable>" : rows[0];
  }

  // A second temporary folder keeps backup files apart from the store folder.
  TempFolder elsewhere_;
};

TEST_F(StoreBackupTest, BackupIsASoundCopyAndRestoreKeepsTheReplacedFile) {
  AddShops(1, 3);
  const fs::path backup = elsewhere_.Path() / "copy.db";
  const StoreFileResult taken = BackupStore(db_, backup);
  ASSERT_TRUE(taken.ok) << taken.reason;
  EXPECT_EQ(ShopCount(backup), "3");
  EXPECT_TRUE(CheckStoreFile(backup).ok);
  // The backup step leaves nothing in the target folder except the copy itself.
  EXPECT_EQ(OtherFiles(elsewhere_.Path(), {"copy.db"}), std::vector<std::string>{});

  // The store now holds 5 shops, while the backup holds 3.
  AddShops(10, 2);  // the store moves on after the backup
  const std::string current = Bytes(File());

  // Refused while the store is open here: the open lock is held by this connection.
  const StoreFileResult busy = RestoreStore(backup, File());
  EXPECT_FALSE(busy.ok);
  EXPECT_EQ(busy.reason, kStoreInUseText);
  EXPECT_EQ(Bytes(File()), current);

  db_.Close();
  const StoreFileResult restored = RestoreStore(backup, File());
  ASSERT_TRUE(restored.ok) << restored.reason;
  EXPECT_EQ(ShopCount(File()), "3");
  // The replaced file is kept beside the store with its exact former bytes: the 5-shop store.
  EXPECT_EQ(Bytes(BeforeRestorePath(File())), current);
  ASSERT_TRUE(db_.Open(File()));
}

TEST_F(StoreBackupTest, RestoreRefusesFilesThatAreNotSoundStoresAndReplacesNothing) {
  // 200 shops give the backup enough pages that keeping only its first half yields a truncated
  // database.
  AddShops(1, 200);
  const fs::path good = elsewhere_.Path() / "good.db";
  ASSERT_TRUE(BackupStore(db_, good).ok);
  db_.Close();
  const std::string current = Bytes(File());
  const std::string good_bytes = Bytes(good);

  const fs::path foreign = elsewhere_.Path() / "foreign.db";
  {
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(foreign.c_str(), &handle), SQLITE_OK);
    // This file has a dpjk_dp table but no dpjk_cp, so the refusal reason ends with the name of
    // the missing table.
    sqlite3_exec(handle, "create table dpjk_dp(name TEXT); create table notes(t TEXT)", nullptr,
                 nullptr, nullptr);
    sqlite3_close(handle);
  }
  struct Case {
    std::string name;
    std::string bytes;  // written to the file; empty: the file is not there
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"truncated.db", good_bytes.substr(0, good_bytes.size() / 2), kDamagedText},
      {"text.db", "name\n店一\n店二\n", kNotSqliteText},
      {"empty.db", "", kNotSqliteText},
      {"foreign.db", Bytes(foreign), std::string(kForeignText) + "dpjk_cp"},
      {"missing.db", {}, kCannotReadText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = elsewhere_.Path() / c.name;
    // missing.db is never written, so the restore source does not exist.
    if (c.name != "missing.db") WriteBytes(file, c.bytes);
    const StoreFileResult result = RestoreStore(file, File());
    EXPECT_FALSE(result.ok);
    // Only the start of the reason is checked, so details may follow it.
    EXPECT_TRUE(result.reason.starts_with(c.reason)) << result.reason;
    EXPECT_EQ(Bytes(File()), current);
    // Only the store file, its journal and its lock may be in the store folder: a refused restore
    // leaves no temporary file behind.
    EXPECT_EQ(OtherFiles(folder_.Path(), {"sj.db", "sj.db-journal", "sj.db.lock"}),
              std::vector<std::string>{});
  }
}

// An interrupted write leaves a hot journal beside sj.db. Restoring must not leave it beside
// the new file, where SQLite would play the old pages back into it.
TEST_F(StoreBackupTest, HotJournalOfTheReplacedFileGoesWithIt) {
  AddShops(1, 300);
  const fs::path backup = elsewhere_.Path() / "copy.db";
  ASSERT_TRUE(BackupStore(db_, backup).ok);
  db_.Close();

  // A second folder holds the file and journal as a killed writer leaves them: copied while a
  // transaction that rewrote every row was open.
  TempFolder crashed;
  const fs::path store = crashed.Path() / "sj.db";
  {
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(File().c_str(), &handle), SQLITE_OK);
    // With a cache of one page, the open update has to write changed pages into the database file
    // before it commits. The copies taken next are therefore a half-changed file with a non-empty
    // journal.
    sqlite3_exec(handle,
                 "PRAGMA cache_size=1; BEGIN; update dpjk_dp set name = name || "
                 "'-changed-with-a-long-tail-to-spill-pages'",
                 nullptr, nullptr, nullptr);
    fs::copy_file(File(), store);
    fs::copy_file(fs::path(File()) += "-journal", fs::path(store) += "-journal");
    // The original store is rolled back, so only the copies keep the interrupted state.
    sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(handle);
  }
  // Without a journal to play back, the test would show nothing.
  ASSERT_GT(fs::file_size(fs::path(store) += "-journal"), 0U);

  const StoreFileResult restored = RestoreStore(backup, store);
  ASSERT_TRUE(restored.ok) << restored.reason;
  EXPECT_FALSE(fs::exists(fs::path(store) += "-journal"));
  EXPECT_TRUE(CheckStoreFile(store).ok);
  EXPECT_EQ(ShopCount(store), "300");
  // The restored store holds the backup's 300 unchanged names, so no pages from the old journal
  // were played into it.
  EXPECT_EQ(Rows(store, "select count(*) from dpjk_dp where name like '%changed%'"),
            std::vector<std::string>{"0"});
  // The old file is the old store, its interrupted write rolled back.
  const fs::path before = BeforeRestorePath(store);
  LocalDb old;
  // The kept file is opened once before it is checked. The count below shows that the interrupted
  // update is not in its rows.
  ASSERT_TRUE(old.Open(before));
  old.Close();
  EXPECT_TRUE(CheckStoreFile(before).ok);
  EXPECT_EQ(Rows(before, "select count(*) from dpjk_dp where name like '%changed%'"),
            std::vector<std::string>{"0"});
}

// Backups taken while another thread commits shop after shop: each is sound and holds every
// shop committed before it began.
TEST_F(StoreBackupTest, BackupWhileAnotherConnectionWritesHoldsEverythingCommittedBefore) {
  LocalDb writer_db;
  // A second connection to the same file writes from its own thread while db_ takes the backups.
  ASSERT_TRUE(writer_db.Open(File()));
  std::atomic<int> committed{0};
  std::atomic<bool> done{false};
  std::thread writer([&] {
    // The writer stops after 150 shops, or earlier once the main thread sets done.
    for (int i = 1; i <= 150 && !done; ++i) {
      const std::string id = std::to_string(i);
      if (writer_db.Execute("insert into dpjk_dp(name, id) values(?, ?)", {"店" + id, id})) {
        // Each insert commits on its own, so committed is the highest shop id already in the file.
        committed = i;
      }
    }
    done = true;
  });
  int backups = 0;
  while (!done && backups < 20) {
    // Read before the backup begins, so every shop from 1 up to this number must be in the copy.
    // For example, if it is 40, the copy holds ids 1 to 40 and possibly more.
    const int before = committed.load();
    const fs::path file = elsewhere_.Path() / ("b" + std::to_string(backups++) + ".db");
    const StoreFileResult result = BackupStore(db_, file);
    ASSERT_TRUE(result.ok) << result.reason;
    EXPECT_TRUE(CheckStoreFile(file).ok);
    EXPECT_GE(std::stoi(ShopCount(file)), before);
    EXPECT_EQ(Rows(file, "select count(*) from dpjk_dp where cast(id as integer) <= " +
                             std::to_string(before)),
              std::vector<std::string>{std::to_string(before)});
  }
  // Stops the writer if the 20 backups finished before it did.
  done = true;
  writer.join();
}

TEST_F(StoreBackupTest, DailyBackupOncePerDayKeepingTheNewestSeven) {
  const fs::path folder = DailyBackupFolder(File());
  fs::create_directories(folder);
  // Nine older backups, for 2026-11-01 to 2026-11-09.
  for (int day = 1; day <= 9; ++day) {
    WriteBytes(folder / ("sj-2026-11-0" + std::to_string(day) + ".db"), "old");
  }
  WriteBytes(folder / "notes.txt", "kept");

  // The day is passed in, so the test decides which date the backup belongs to.
  const auto first = TakeDailyBackup(db_, "2026-12-14");
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(first->ok) << first->reason;
  EXPECT_FALSE(TakeDailyBackup(db_, "2026-12-14").has_value());  // once a day

  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  // Seven backups are kept: the new 12-14 plus 11-04 to 11-09. The three oldest are deleted, while
  // notes.txt does not look like a backup and stays.
  EXPECT_EQ(names,
            (std::vector<std::string>{"notes.txt", "sj-2026-11-04.db", "sj-2026-11-05.db",
                                      "sj-2026-11-06.db", "sj-2026-11-07.db", "sj-2026-11-08.db",
                                      "sj-2026-11-09.db", "sj-2026-12-14.db"}));
  EXPECT_TRUE(CheckStoreFile(folder / "sj-2026-12-14.db").ok);
}

}  // namespace
}  // namespace qinghe::testing
