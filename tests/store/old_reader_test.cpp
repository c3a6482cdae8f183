// sj.db stays readable by SQLite 3.7: everything the store creates, and files an earlier
// version wrote, which are brought back to that form when opened.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "old_reader_schema.h"
#include "store/item_history_store.h"
#include "store/item_store.h"
#include "store/settings_store.h"
#include "store/store.h"
#include "store_fixture.h"

namespace qinghe {
namespace {

using testing::LaterSqliteFeatures;

// Fixed time stamp handed to every write below as the moment the write happens.
constexpr const char* kNow = "2024-03-10 14:05:09";

class OldReaderTest : public testing::StoreTest {};

// One write per kind of data is enough to make the store create each of its own tables. The file
// is then checked both for those tables and for any syntax a 3.7 reader would refuse.
TEST_F(OldReaderTest, EveryTableAndIndexTheStoreCreatesIsReadableBySqlite37) {
  // Each of our own tables comes into being with its first write.
  ASSERT_TRUE(db_.InsertShop("店", "", "", "1", "", kNow));
  ASSERT_TRUE(InsertNewItem(db_, "11", "", "店", "1", "", "2024-03-10 10:00:00", "", kNow));
  ASSERT_TRUE(db_.StoreItemDetails("11", "9.9", "3", "4", "5", kNow));
  ASSERT_TRUE(db_.MarkItemGone("11", "deleted", kNow));
  ASSERT_TRUE(db_.WriteSetting("light_walk", "1"));
  // The store's connection is closed before the checks below read the file through connections of
  // their own.
  db_.Close();

  // Each table name must appear exactly once in the schema: a count of 0 means the write did not
  // create it.
  for (const char* table : {"qinghe_item_history", "qinghe_item_state", "qinghe_settings"}) {
    EXPECT_EQ(Select(std::string("SELECT count(*) FROM sqlite_master WHERE name='") + table + "'"),
              std::vector<std::string>{"1"})
        << table;
  }
  // An empty list means no header field and no schema entry matched any of the later features.
  EXPECT_EQ(LaterSqliteFeatures(File()), std::vector<std::string>{});
}

TEST_F(OldReaderTest, TheCheckFindsEachLaterFeature) {
  // The check itself: each of these makes a 3.7 reader refuse the file.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"CREATE TABLE w(a TEXT PRIMARY KEY, b) WITHOUT ROWID", "WITHOUT ROWID"},
      {"CREATE TABLE p(a, b); CREATE INDEX p_a ON p(a) WHERE b IS NOT NULL", "partial index"},
      {"CREATE TABLE e(a); CREATE INDEX e_a ON e(lower(a))", "index on an expression"},
      {"CREATE TABLE s(a INTEGER) STRICT", "STRICT"},
      {"CREATE TABLE g(a, b AS (a * 2) STORED)", "generated column"},
  };
  // Each statement gets its own temporary file, so that file's schema holds only what that one
  // statement created.
  for (const auto& [sql, feature] : cases) {
    SCOPED_TRACE(sql);
    testing::TempFolder folder;
    const auto file = folder.Path() / "t.db";
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &handle), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(handle);
    const std::vector<std::string> found = LaterSqliteFeatures(file);
    // Exactly one finding: the case's own pattern fires and no other does. For example, the bare
    // table in the partial-index case matches nothing.
    ASSERT_EQ(found.size(), 1u);
    // A finding reads "name: label", for example "w: WITHOUT ROWID (3.8.2)", so the short text
    // from the case is searched for inside it.
    EXPECT_NE(found[0].find(feature), std::string::npos) << found[0];
  }
}

TEST_F(OldReaderTest, AFormerWithoutRowidHistoryIsRebuiltOnOpenWithItsRows) {
  db_.Close();
  {
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(File().c_str(), &handle), SQLITE_OK);
    // Replaces the history table the store made with its former WITHOUT ROWID form, holding two
    // readings of item 11.
    const char* former =
        "DROP TABLE IF EXISTS qinghe_item_history;"
        "CREATE TABLE qinghe_item_history(itemId TEXT NOT NULL, time TEXT NOT NULL, "
        "priceText TEXT, salesText TEXT, sales REAL, reviews INTEGER, favs INTEGER, "
        "gone INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(itemId, time)) WITHOUT ROWID;"
        "INSERT INTO qinghe_item_history VALUES('11','2024-03-01 10:00:00','9.9','3',3,4,5,0);"
        "INSERT INTO qinghe_item_history VALUES('11','2024-03-02 10:00:00','8.8','5',5,6,7,0);";
    ASSERT_EQ(sqlite3_exec(handle, former, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(handle);
  }
  // The check has to see the former form first, or the emptiness after the open below would prove
  // nothing.
  ASSERT_FALSE(LaterSqliteFeatures(File()).empty());

  ASSERT_TRUE(OpenLocalStore(db_, File()));
  EXPECT_EQ(LaterSqliteFeatures(File()), std::vector<std::string>{});
  // sales is a REAL column, so the 3 and 5 written above read back as 3.0 and 5.0. Every other
  // column must survive the rebuild unchanged.
  EXPECT_EQ(Select("SELECT itemId, time, priceText, sales, reviews, favs, gone FROM "
                   "qinghe_item_history ORDER BY time"),
            (std::vector<std::string>{"11|2024-03-01 10:00:00|9.9|3.0|4|5|0",
                                      "11|2024-03-02 10:00:00|8.8|5.0|6|7|0"}));
  // The key still holds: the same reading at the same time is one row.
  ASSERT_TRUE(
      db_.Db().Execute("INSERT OR REPLACE INTO qinghe_item_history(itemId,time,priceText,gone) "
                       "VALUES('11','2024-03-02 10:00:00','7.7',0)"));
  // The second insert hits an existing (itemId, time) pair and replaces that row, so the count
  // stays at 2 instead of 3.
  EXPECT_EQ(Select("SELECT count(*) FROM qinghe_item_history"), std::vector<std::string>{"2"});
  // Opening again leaves the rebuilt table alone.
  db_.Close();
  // A second open must not rebuild the table again, and must not lose rows.
  ASSERT_TRUE(OpenLocalStore(db_, File()));
  EXPECT_EQ(Select("SELECT count(*) FROM qinghe_item_history"), std::vector<std::string>{"2"});
}

}  // namespace
}  // namespace qinghe
