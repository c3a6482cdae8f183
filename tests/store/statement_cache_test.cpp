// The connection keeps prepared statements for reuse. These tests look for the faults such a
// cache can bring: a kept statement that no longer fits the schema, one statement handed to two
// users at once, bindings or positions leaking from one use into the next.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "store/item_store.h"
#include "store/local_db.h"
#include "store/result_set.h"
#include "store/table_cursor.h"
#include "store_fixture.h"

namespace qinghe {
namespace {

class StatementCacheTest : public testing::StoreTest {};

TEST_F(StatementCacheTest, KeptStatementsFollowSchemaChanges) {
  ASSERT_TRUE(db_.Db().Execute("CREATE TABLE extra (a TEXT)"));
  TableCursor cursor;
  ASSERT_TRUE(cursor.Open("extra", db_.Db()));
  EXPECT_EQ(cursor.ColumnNames(), (std::vector<std::string>{"a"}));
  cursor.Close();

  // A column added after the statement was kept is seen by the next open and can be written.
  ASSERT_TRUE(db_.Db().Execute("ALTER TABLE extra ADD COLUMN b TEXT"));
  ASSERT_TRUE(cursor.Open("extra", db_.Db()));
  EXPECT_EQ(cursor.ColumnNames(), (std::vector<std::string>{"a", "b"}));
  ASSERT_TRUE(cursor.AddNew());
  ASSERT_TRUE(cursor.SetField("B", std::string("x")));
  ASSERT_TRUE(cursor.Update());
  cursor.Close();
  EXPECT_EQ(Select("SELECT a, b FROM extra"), (std::vector<std::string>{"NULL|x"}));

  // A dropped table no longer opens, and its kept queries no longer run.
  ResultSet before = db_.Db().Query("SELECT b FROM extra");
  before.Close();
  ASSERT_TRUE(db_.Db().Execute("DROP TABLE extra"));
  EXPECT_FALSE(cursor.Open("extra", db_.Db()));
  ResultSet after = db_.Db().Query("SELECT b FROM extra");
  EXPECT_FALSE(after.Next());
  EXPECT_EQ(after.ReadText(1), "");

  // The same holds when another connection changes the schema of the file.
  ASSERT_TRUE(cursor.Open("dpjk_dp", db_.Db()));
  cursor.Close();
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(File().c_str(), &other), SQLITE_OK);
  EXPECT_EQ(
      sqlite3_exec(other, "ALTER TABLE dpjk_dp ADD COLUMN note TEXT", nullptr, nullptr, nullptr),
      SQLITE_OK);
  sqlite3_close(other);
  ASSERT_TRUE(cursor.Open("dpjk_dp", db_.Db()));
  EXPECT_EQ(cursor.ColumnNames().back(), "note");
}

TEST_F(StatementCacheTest, SameTextOpenTwiceGivesTwoIndependentStatements) {
  ASSERT_TRUE(
      db_.Db().Execute("INSERT INTO dpjk_dp (name, id) VALUES ('甲','1'), ('乙','2'), ('丙','3')"));
  const char* sql = "SELECT name FROM dpjk_dp WHERE id>=? ORDER BY _ROWID_";
  ResultSet outer = db_.Db().Query(sql, {"1"});
  ASSERT_TRUE(outer.Next());
  {
    // While `outer` stands on its first row, the same text with another value runs to its end.
    ResultSet inner = db_.Db().Query(sql, {"3"});
    ASSERT_TRUE(inner.Next());
    EXPECT_EQ(inner.ReadText("name"), "丙");
    EXPECT_FALSE(inner.Next());
  }
  EXPECT_EQ(outer.ReadText("name"), "甲");
  ASSERT_TRUE(outer.Next());
  EXPECT_EQ(outer.ReadText("name"), "乙");
  outer.Close();

  // A statement given back half-read starts over, with the new values, for its next user.
  ResultSet again = db_.Db().Query(sql, {"2"});
  ASSERT_TRUE(again.First());
  EXPECT_EQ(again.Count(), 2);
  ASSERT_TRUE(again.Next());
  EXPECT_EQ(again.ReadText("name"), "乙");
  // A text whose placeholders do not match the values stays refused, also once it is kept.
  EXPECT_FALSE(db_.Db().Query(sql).IsValid());
  EXPECT_FALSE(db_.Db().Query(sql, {"1", "2"}).IsValid());
}

TEST_F(StatementCacheTest, FindStartsFromTheCurrentRowOnEveryReuse) {
  ASSERT_TRUE(db_.Db().Execute(
      "INSERT INTO dpjk_dp (name, id) VALUES ('a','x'), ('b','y'), ('c','x'), ('d','x')"));
  TableCursor cursor;
  ASSERT_TRUE(cursor.Open("dpjk_dp", db_.Db()));
  ASSERT_TRUE(cursor.Find("id=? AND name=?", {"x", "c"}));
  EXPECT_EQ(*cursor.CurrentRowId(), 3);
  // The search starts at the current row: row 1 matches too but lies before it.
  ASSERT_TRUE(cursor.Find("id=?", {"x"}));
  EXPECT_EQ(*cursor.CurrentRowId(), 3);
  EXPECT_FALSE(cursor.Find("id=?", {"y"}));
  EXPECT_EQ(*cursor.CurrentRowId(), 3);

  // A fresh cursor reuses the same kept search, yet starts again from the first row.
  TableCursor fresh;
  ASSERT_TRUE(fresh.Open("dpjk_dp", db_.Db()));
  ASSERT_TRUE(fresh.Find("id=?", {"x"}));
  EXPECT_EQ(*fresh.CurrentRowId(), 1);
  ASSERT_TRUE(fresh.Edit());
  ASSERT_TRUE(fresh.SetField("area", std::string("here")));
  ASSERT_TRUE(fresh.Update());
  // The kept update of the same column writes the row it is given this time, and only that.
  ASSERT_TRUE(cursor.Edit());
  ASSERT_TRUE(cursor.SetField("area", std::string("there")));
  ASSERT_TRUE(cursor.Update());
  EXPECT_EQ(Select("SELECT _ROWID_, area FROM dpjk_dp ORDER BY 1"),
            (std::vector<std::string>{"1|here", "2|NULL", "3|there", "4|NULL"}));
}

TEST_F(StatementCacheTest, ThreadsSharingTheConnectionNeverShareAStatement) {
  // Every thread runs the same texts with its own values; a statement handed to two threads at
  // once would mix bindings or rows, and show here as a wrong answer or a failed write.
  constexpr int kThreads = 4;
  constexpr int kItemsPerThread = 60;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t, &wrong] {
      for (int i = 0; i < kItemsPerThread; ++i) {
        const std::string id = std::to_string(t) + "-" + std::to_string(i);
        const std::string shop = "shop" + std::to_string(t);
        if (db_.ItemExists(id)) ++wrong;
        if (!InsertNewItem(db_, id, "//p/" + id, "店", shop, "t" + id, "2024-03-10 13:20:00",
                           "1.00", "2024-03-10 14:00:00")) {
          ++wrong;
        }
        if (!db_.ItemExists(id)) ++wrong;
        if (!db_.StoreItemDetails(id, "p" + id, "s" + id, "c", "f", "2024-03-11 00:00:00")) ++wrong;
        const auto item = db_.FindItem(id);
        if (!item || item->item_id != id || item->promotion_price != "p" + id ||
            item->sales_text != "s" + id || item->seller_id != shop) {
          ++wrong;
        }
        if (db_.ItemRefreshTime(id, "old") != "2024-03-11 00:00:00") ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(Select("SELECT count(*) FROM dpjk_cp WHERE priceText='p'||itemId"),
            (std::vector<std::string>{std::to_string(kThreads * kItemsPerThread)}));
}

}  // namespace
}  // namespace qinghe
