/*
 * Tests opening the local store file. They cover the empty store image written for a new file, its
 * columns and indexes, and an existing older file that gets only the store's own additions. They
 * also cover refusals: a file that is not SQLite, a folder that cannot be written, and a database
 * locked by another connection. After a refused open, every operation must fail with its default
 * value. Small helpers read a file's bytes, decode big-endian header fields, and run SQL through a
 * separate plain connection.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "store/empty_store.h"
#include "store/item_store.h"
#include "store/local_db.h"
#include "store/shop_counts.h"
#include "store/sqlite_store.h"
#include "store/store.h"
#include "store_fixture.h"

namespace qinghe {
namespace {

using testing::Rows;
using testing::TempFolder;
namespace fs = std::filesystem;

// Reads the whole file as raw bytes, so a file can be compared before and after an open that must
// leave it untouched.
std::vector<unsigned char> FileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// SQLite header fields are big-endian. The bytes 0x04 0x00 at offset 16 give 1024.
unsigned Big16(const std::vector<unsigned char>& b, std::size_t at) {
  return (unsigned{b[at]} << 8) | b[at + 1];
}
// Built from two 16-bit halves: the bytes 00 00 00 04 give 4.
unsigned Big32(const std::vector<unsigned char>& b, std::size_t at) {
  return (Big16(b, at) << 16) | Big16(b, at + 2);
}

// Runs SQL on a file through a plain read-write connection (creating it when missing).
void Exec(const fs::path& file, const std::string& sql) {
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &handle), SQLITE_OK);
  char* error = nullptr;
  const int rc = sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &error);
  // The message is copied and the handle closed before the ASSERT, because a failing ASSERT
  // returns from this function at once.
  const std::string message = error == nullptr ? "" : error;
  sqlite3_free(error);
  sqlite3_close(handle);
  ASSERT_EQ(rc, SQLITE_OK) << message;
}

// A folder nobody may create files in, not even the super-user the tests may run as.
fs::path UnwritableFolder(const TempFolder& scratch) {
  fs::path folder = scratch.Path() / "locked";
  fs::create_directory(folder);
  // Read and search permission without write permission: a normal user cannot create files in the
  // folder.
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  // The probe shows whether the permission bits bind this process. If the probe opens, as it does
  // for root, a read-only file system is used instead.
  std::FILE* probe = std::fopen((folder / "probe").c_str(), "wb");
  if (probe == nullptr) return folder;
  std::fclose(probe);
  return "/sys";  // a read-only file system even for root
}

// Header offsets used below: 16 holds the page size, 18 and 19 the write and read versions, 44 the
// schema format, 56 the text encoding and 60 the user version.
TEST(EmptyStoreImage, HasTheSchemaPageSizeAndEncoding) {
  const auto image = EmptyStoreImage();
  ASSERT_GE(image.size(), 100u);
  EXPECT_EQ(std::string(image.begin(), image.begin() + 16), std::string("SQLite format 3\0", 16));
  EXPECT_EQ(Big16(image, 16), 1024u) << "page size";
  EXPECT_EQ(image[18], 1) << "rollback journal (write version)";
  EXPECT_EQ(image[19], 1) << "rollback journal (read version)";
  EXPECT_EQ(Big32(image, 44), 4u) << "schema format";
  EXPECT_EQ(Big32(image, 56), 1u) << "text encoding UTF-8";
  EXPECT_EQ(Big32(image, 60), 0u) << "user version";
  // The image has to consist of whole 1024-byte pages.
  EXPECT_EQ(image.size() % 1024, 0u);
}

class FreshStart : public ::testing::Test {
 protected:
  TempFolder folder_;
  // Members are initialized in declaration order, so folder_ has to come before file_, whose
  // initializer uses it.
  fs::path file_ = folder_.Path() / "sj.db";
  SqliteStore db_;
};

TEST_F(FreshStart, WritesTheEmptyStoreThenOpensItWithTheIndexes) {
  // The file must be missing, so the open has to write the empty store first.
  ASSERT_FALSE(fs::exists(file_));
  ASSERT_TRUE(OpenLocalStore(db_, file_));
  EXPECT_TRUE(db_.IsOpen());

  EXPECT_EQ(Rows(file_, "PRAGMA page_size"), std::vector<std::string>{"1024"});
  EXPECT_EQ(Rows(file_, "PRAGMA encoding"), std::vector<std::string>{"UTF-8"});
  EXPECT_EQ(Rows(file_, "PRAGMA journal_mode"), std::vector<std::string>{"delete"});
  // Columns in table order with their types, NOT NULL flags and primary-key positions.
  EXPECT_EQ(Rows(file_, "SELECT name, type, \"notnull\", pk FROM pragma_table_info('dpjk_dp')"),
            (std::vector<std::string>{"name|TEXT|1|1", "area|TEXT|0|0", "totalSold|TEXT|0|0",
                                      "id|TEXT|1|2", "logo|TEXT|0|0", "time|TEXT|0|0",
                                      "zdxz|TEXT|0|0", "sxtime|TEXT|0|0"}));
  // pk gives each column's position in the primary key: dpjk_dp is keyed on (name, id), so name is
  // 1 and id is 2.
  EXPECT_EQ(Rows(file_, "SELECT name, type, \"notnull\", pk FROM pragma_table_info('dpjk_cp')"),
            (std::vector<std::string>{
                "itemId|TEXT|1|1", "itemPic|TEXT|0|0", "name|TEXT|0|0", "id|TEXT|0|0",
                "title|TEXT|0|0", "time|TEXT|0|0", "sjtime|TEXT|0|0", "price|TEXT|0|0",
                "tjtime|TEXT|0|0", "priceText|TEXT|0|0", "vagueSellCount|TEXT|0|0",
                "totalCount|TEXT|0|0", "favcount|TEXT|0|0", "sxtime|TEXT|0|0"}));
  EXPECT_EQ(Rows(file_, "SELECT count(*) FROM dpjk_dp"), std::vector<std::string>{"0"});
  EXPECT_EQ(Rows(file_, "SELECT count(*) FROM dpjk_cp"), std::vector<std::string>{"0"});

  // The indexes the queries need, as (table, columns) whatever their names.
  const auto indexed = Rows(file_,
                            "SELECT m.tbl_name, group_concat(i.name, ',') FROM sqlite_master m, "
                            "pragma_index_info(m.name) i WHERE m.type='index' AND m.sql IS NOT "
                            "NULL GROUP BY m.name ORDER BY 1, 2");
  // Rows are grouped per index, with the indexed columns joined in index order. The sql IS NOT
  // NULL filter leaves out the automatic primary-key indexes, which have no SQL text.
  EXPECT_EQ(indexed, (std::vector<std::string>{"dpjk_cp|id,time", "dpjk_cp|time", "dpjk_dp|id"}));
}

TEST_F(FreshStart, AnExistingFileWithoutOurIndexesOpensUnchanged) {
  // A file written before our indexes existed: its own schema text, its rows, no indexes of ours.
  const std::string schema =
      "PRAGMA page_size=1024;"
      "CREATE TABLE dpjk_dp(name TEXT NOT NULL,area TEXT,totalSold TEXT,id TEXT NOT NULL,"
      "logo TEXT,time TEXT,zdxz TEXT,sxtime TEXT,PRIMARY KEY(name ASC,id ASC));"
      "CREATE TABLE dpjk_cp(itemId TEXT NOT NULL,itemPic TEXT,name TEXT,id TEXT,title TEXT,"
      "time TEXT,sjtime TEXT,price TEXT,tjtime TEXT,priceText TEXT,vagueSellCount TEXT,"
      "totalCount TEXT,favcount TEXT,sxtime TEXT,PRIMARY KEY(itemId ASC));";
  // Written through a plain connection, with Chinese text and an emoji, so that unchanged rows
  // also prove the text survives as it was.
  Exec(file_, schema +
                  "INSERT INTO dpjk_dp VALUES('青禾小店','浙江 杭州','1.2万','101','//logo',"
                  "'2019-12-29 14:05:09','是',NULL);"
                  "INSERT INTO dpjk_cp(itemId,itemPic,name,id,title,time,sjtime,price,tjtime) "
                  "VALUES('9001','http://p','青禾小店','101','标题 😀','2019-12-28 10:00:00',"
                  "'2019-12-28','19.90','2019-12-29 14:06:00');");
  const auto tablesBefore = Rows(file_, "SELECT type, name, sql FROM sqlite_master ORDER BY name");
  const auto shopsBefore = Rows(file_, "SELECT * FROM dpjk_dp");
  const auto itemsBefore = Rows(file_, "SELECT * FROM dpjk_cp");

  ASSERT_TRUE(OpenLocalStore(db_, file_));
  EXPECT_EQ(Rows(file_, "SELECT * FROM dpjk_dp"), shopsBefore);
  EXPECT_EQ(Rows(file_, "SELECT * FROM dpjk_cp"), itemsBefore);
  // Entries whose own name or table name begins with qinghe_ are the store's additions. With those
  // left out, the schema must match its text from before the open.
  const auto tablesAfter = Rows(file_,
                                "SELECT type, name, sql FROM sqlite_master WHERE tbl_name NOT "
                                "LIKE 'qinghe_%' AND name NOT LIKE 'qinghe_%' ORDER BY name");
  EXPECT_EQ(tablesAfter, tablesBefore);
  // Our three indexes and the item history table.
  EXPECT_EQ(Rows(file_, "SELECT count(*) FROM sqlite_master WHERE name LIKE 'qinghe_%'"),
            std::vector<std::string>{"4"});
  // Shop 101 has the one item inserted above.
  EXPECT_EQ(CountShopItems(db_, CountWindow::kAll, "101", "2019-12-29"), 1);

  // A second start finds the indexes and the history there and adds nothing.
  db_.Close();
  // After the second open, sqlite_master holds 2 tables, 2 automatic primary-key indexes, 3
  // indexes of ours and the history table, which makes 8.
  ASSERT_TRUE(OpenLocalStore(db_, file_));
  // (The history's key index is the ninth entry.)
  EXPECT_EQ(Rows(file_, "SELECT count(*) FROM sqlite_master"), std::vector<std::string>{"9"});
}

TEST_F(FreshStart, NeverOverwritesAnExistingFile) {
  { std::ofstream(file_, std::ios::binary) << "not a database, but somebody's file"; }
  const auto before = FileBytes(file_);
  // An existing file is never treated as missing: the open fails and the bytes stay exactly as
  // they were.
  EXPECT_FALSE(OpenLocalStore(db_, file_));
  EXPECT_EQ(FileBytes(file_), before);
}

// Every way the store can be unusable at start: the open reports failure and every later
// operation fails quietly with its default.
void ExpectEveryOperationFailsQuietly(SqliteStore& db) {
  // Each call returns its failure value: false, nullopt, kTableNotOpen, a zero count or an invalid
  // result.
  EXPECT_FALSE(db.IsOpen());
  EXPECT_FALSE(db.InsertShop("店", "", "", "1", "", "2020-01-01 00:00:00"));
  EXPECT_EQ(db.MarkShopRefreshed("1", "2020-01-01 00:00:00"), MarkShopResult::kTableNotOpen);
  EXPECT_EQ(db.ShopRefreshTime("1", "2019-12-22 00:00:00"), std::nullopt);
  EXPECT_FALSE(db.SetShopAutoUpdate("否", "1"));
  EXPECT_FALSE(db.DeleteShopRecord("1"));
  EXPECT_FALSE(db.ListShops().has_value());
  EXPECT_FALSE(db.ItemExists("1"));
  EXPECT_FALSE(InsertNewItem(db, "1", "//p", "店", "1", "t", "2020-01-01 00:00:00", "1",
                             "2020-01-01 00:00:00"));
  EXPECT_EQ(db.ItemRefreshTime("1", "2019-12-22 00:00:00"), std::nullopt);
  EXPECT_FALSE(db.StoreItemDetails("1", "1", "1", "1", "1", "2020-01-01 00:00:00"));
  for (const CountWindow window : {CountWindow::kAll, CountWindow::kToday, CountWindow::kYesterday,
                                   CountWindow::kLastSevenDays}) {
    EXPECT_EQ(CountShopItems(db, window, "1", "2020-01-01"), 0);
  }
  EXPECT_FALSE(db.Db().Execute("SELECT 1"));
  EXPECT_FALSE(db.Db().Query("SELECT 1").IsValid());
}

TEST_F(FreshStart, FileThatIsNotSqliteIsRefused) {
  { std::ofstream(file_, std::ios::binary) << std::string(4096, 'x'); }
  EXPECT_FALSE(OpenLocalStore(db_, file_));
  ExpectEveryOperationFailsQuietly(db_);
}

TEST_F(FreshStart, ReadOnlyFolderWithoutTheFileIsRefused) {
  const fs::path folder = UnwritableFolder(folder_);
  // There is no sj.db there, and none can be created, so the open fails without leaving a file
  // behind.
  EXPECT_FALSE(OpenLocalStore(db_, folder / "sj.db"));
  EXPECT_FALSE(fs::exists(folder / "sj.db"));
  ExpectEveryOperationFailsQuietly(db_);
}

TEST_F(FreshStart, DatabaseLockedByAnotherConnectionIsRefused) {
  ASSERT_TRUE(OpenLocalStore(db_, file_));
  db_.Close();
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(file_.c_str(), &holder), SQLITE_OK);
  // An exclusive transaction keeps the file locked against every other connection until it ends.
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

  // The 50 ms limit is set before the open, so the refused open waits only briefly instead of the
  // store's usual time.
  db_.SetBusyTimeout(50);
  EXPECT_FALSE(OpenLocalStore(db_, file_));
  ExpectEveryOperationFailsQuietly(db_);

  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  // Once the lock is released, the same object opens again: the refusal left nothing behind.
  EXPECT_TRUE(OpenLocalStore(db_, file_));
}

TEST_F(FreshStart, LockTakenAfterTheOpenMakesWritesFailWithoutChange) {
  ASSERT_TRUE(OpenLocalStore(db_, file_));
  ASSERT_TRUE(db_.InsertShop("店", "", "", "7", "", "2020-01-01 00:00:00"));
  db_.Close();
  db_.SetBusyTimeout(50);
  // The store is reopened with the short busy timeout already set, so the writes made under the
  // lock below give up after 50 ms.
  ASSERT_TRUE(OpenLocalStore(db_, file_));

  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(file_.c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_FALSE(db_.InsertShop("另一店", "", "", "8", "", "2020-01-01 00:00:00"));
  EXPECT_FALSE(db_.SetShopAutoUpdate("否", "7"));
  // Under the other connection's exclusive lock, reading fails too, so the count comes back as 0
  // instead of 1.
  EXPECT_EQ(CountShopItems(db_, CountWindow::kAll, "7", "2020-01-01"), 0);
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);

  // Only shop 7 is there, still holding the zdxz value it had before the lock: neither the insert
  // of shop 8 nor the change to 否 reached the file.
  EXPECT_EQ(Rows(file_, "SELECT id, zdxz FROM dpjk_dp"), std::vector<std::string>{"7|是"});
}

TEST(LocalDbOpen, RefusesEmptyPathAndMissingFileWithoutCreateFlag) {
  TempFolder folder;
  LocalDb db;
  // The second argument allows creating the file. An empty path is refused in either case.
  EXPECT_FALSE(db.Open("", false));
  EXPECT_FALSE(db.Open(folder.Path() / "missing.db", false));
  EXPECT_FALSE(fs::exists(folder.Path() / "missing.db"));
  EXPECT_TRUE(db.Open(folder.Path() / "new.db", true));
  // Close returns true when it closes an open connection.
  EXPECT_TRUE(db.Close());
  EXPECT_FALSE(db.IsOpen());
}

}  // namespace
}  // namespace qinghe
