/*
 * Tests of ResultSet and TableCursor on a store opened the way StoreTest opens it, seeded with
 * three shop rows by CursorTest. ResultSet works as a statement: First counts the rows and
 * rewinds, Next steps, and ReadText reads by name in any ASCII case or by 1-based index, giving ""
 * with no current row or column. TableCursor runs Open, then Find to pick a row, then Edit or
 * AddNew, SetField for pending values, and Update to write them and return to browse mode. The
 * tests check that each step fails quietly when called out of order, and read results back through
 * Shops on a separate connection.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/local_db.h"
#include "store/result_set.h"
#include "store/table_cursor.h"
#include "store_fixture.h"

namespace qinghe {
namespace {

using Mode = TableCursor::Mode;

class CursorTest : public testing::StoreTest {
 protected:
  // Three shops; ids 1 and 3 share the id "same" under different names.
  void SetUp() override {
    // Runs first so the store and its tables exist before the insert.
    StoreTest::SetUp();
    // On the fresh table the rows get rowids 1, 2 and 3 in VALUES order, which later expectations
    // such as "1|甲|..." rely on.
    ASSERT_TRUE(db_.Db().Execute(
        "INSERT INTO dpjk_dp (name, area, id, zdxz) VALUES "
        "('甲', 'a1', 'same', '是'), ('乙', 'a2', 'other', '是'), ('丙', 'a3', 'same', '是')"));
  }
  // Reads through Select's own read-only connection, so it sees only what was written to the file;
  // ORDER BY 1 sorts by rowid, and unset cells such as totalSold print as NULL.
  std::vector<std::string> Shops() const {
    return Select("SELECT _ROWID_, name, area, totalSold, id, zdxz FROM dpjk_dp ORDER BY 1");
  }
};

// An empty result is still valid: First succeeds and counts 0, and a failed Next leaves the
// before-first state.
TEST_F(CursorTest, QueryWithoutRowsCountsZeroAndReadsNothing) {
  ResultSet rows = db_.Db().Query("SELECT * FROM dpjk_dp WHERE id=?", {"missing"});
  ASSERT_TRUE(rows.IsValid());
  EXPECT_TRUE(rows.IsBeforeFirst());
  EXPECT_TRUE(rows.First());
  EXPECT_EQ(rows.Count(), 0);
  EXPECT_TRUE(rows.IsAtEnd());
  EXPECT_FALSE(rows.Next());
  EXPECT_FALSE(rows.IsBeforeFirst());
  EXPECT_EQ(rows.ReadText("name"), "");
  EXPECT_EQ(rows.ReadText(1), "");
}

TEST_F(CursorTest, ResultSetCountsThenWalksAndStaysAtItsEnd) {
  ResultSet rows = db_.Db().Query("SELECT name, area, logo FROM dpjk_dp ORDER BY _ROWID_");
  EXPECT_EQ(rows.Count(), 0) << "nothing counted before First";
  ASSERT_TRUE(rows.First());
  EXPECT_EQ(rows.Count(), 3);
  EXPECT_TRUE(rows.IsBeforeFirst());
  EXPECT_FALSE(rows.IsAtEnd());
  EXPECT_EQ(rows.ReadText("name"), "") << "no current row before the first Next";

  std::vector<std::string> seen;
  while (rows.Next()) {
    // Names in any ASCII case, and 1-based indexes, reach the same column; NULL reads empty.
    EXPECT_EQ(rows.ReadText("NAME"), rows.ReadText(1));
    EXPECT_EQ(rows.ReadText("Area"), rows.ReadText("area"));
    EXPECT_EQ(rows.ReadText("logo"), "");
    EXPECT_EQ(rows.ReadText("no_such_column"), "");
    // The query has three columns, so valid indexes run from 1 to 3; 0 and 4 fall outside and read
    // empty.
    EXPECT_EQ(rows.ReadText(0), "");
    EXPECT_EQ(rows.ReadText(4), "");
    seen.push_back(rows.ReadText("name"));
  }
  // The order follows ORDER BY _ROWID_, which matches the insert order.
  EXPECT_EQ(seen, (std::vector<std::string>{"甲", "乙", "丙"}));
  EXPECT_TRUE(rows.IsAtEnd());
  // A finished statement is not silently restarted by a further step.
  EXPECT_FALSE(rows.Next());
  EXPECT_EQ(rows.ReadText("name"), "");
  // First rewinds: the walk can be made again.
  ASSERT_TRUE(rows.First());
  ASSERT_TRUE(rows.Next());
  EXPECT_EQ(rows.ReadText("name"), "甲");
}

// Each text fails differently: empty, misspelled, unknown table, or two statements. The last must
// be refused whole rather than run in part, and the row count at the end confirms that no DELETE
// ran.
TEST_F(CursorTest, InvalidQueriesGiveAnInvalidResultSet) {
  for (const char* sql :
       {"", "SELEC nonsense", "SELECT * FROM no_such_table", "SELECT 1; DELETE FROM dpjk_dp"}) {
    ResultSet rows = db_.Db().Query(sql);
    EXPECT_FALSE(rows.IsValid()) << sql;
    EXPECT_FALSE(rows.First()) << sql;
    EXPECT_FALSE(rows.Next()) << sql;
    EXPECT_EQ(rows.Count(), 0) << sql;
    EXPECT_EQ(rows.ReadText(1), "") << sql;
  }
  // Values that do not match the placeholders are refused, not bound half-way.
  EXPECT_FALSE(db_.Db().Query("SELECT * FROM dpjk_dp WHERE id=?").IsValid());
  EXPECT_FALSE(db_.Db().Query("SELECT * FROM dpjk_dp", {"x"}).IsValid());
  EXPECT_FALSE(db_.Db().Execute("DELETE FROM dpjk_dp WHERE id=?", {"same", "extra"}));
  EXPECT_EQ(Shops().size(), 3u);
}

// A failed Open leaves the cursor in kClosed, so AddNew and Find are refused; the 1025-character
// name is refused like an unknown table.
TEST_F(CursorTest, OpenFailsForMissingOrBadTables) {
  TableCursor cursor;
  EXPECT_FALSE(cursor.Open("", db_.Db()));
  EXPECT_FALSE(cursor.Open("no_such_table", db_.Db()));
  EXPECT_FALSE(cursor.Open(std::string(1025, 'a'), db_.Db()));
  EXPECT_EQ(cursor.CurrentMode(), Mode::kClosed);
  EXPECT_FALSE(cursor.AddNew());
  EXPECT_FALSE(cursor.Find("id=?", {"same"}));
  ASSERT_TRUE(cursor.Open("DPJK_DP", db_.Db())) << "table names are not case-sensitive";
  EXPECT_EQ(cursor.ColumnNames(), (std::vector<std::string>{"name", "area", "totalSold", "id",
                                                            "logo", "time", "zdxz", "sxtime"}));
  EXPECT_EQ(cursor.CurrentMode(), Mode::kBrowse);
  // Right after Open there is no current row until a Find succeeds.
  EXPECT_FALSE(cursor.CurrentRowId().has_value());
}

// After a miss, Edit has no row to edit. SetField still accepts a pending value, but Update
// refuses in browse mode. An empty condition is refused too.
TEST_F(CursorTest, FindThatMissesLeavesNoRowAndWritesNothing) {
  const auto before = Shops();
  TableCursor cursor;
  ASSERT_TRUE(cursor.Open("dpjk_dp", db_.Db()));
  EXPECT_FALSE(cursor.Find("id=?", {"X"}));
  EXPECT_FALSE(cursor.CurrentRowId().has_value());
  EXPECT_FALSE(cursor.Edit());
  EXPECT_TRUE(cursor.SetField("zdxz", std::string("否")));
  EXPECT_FALSE(cursor.Update());
  EXPECT_FALSE(cursor.Find("", {}));
  EXPECT_EQ(Shops(), before);
}

// Find picks the lowest rowid at or after the current row. Starting with no row, id=same matches
// rows 1 and 3 and picks 1. Searching from 1, name=丙 reaches 3. From 3, the only 甲 is row 1, which
// lies behind, so the search misses.
TEST_F(CursorTest, FindTakesTheLowestRowIdAndSearchesOnFromTheCurrentRow) {
  TableCursor cursor;
  ASSERT_TRUE(cursor.Open("dpjk_dp", db_.Db()));
  ASSERT_TRUE(cursor.Find("id=?", {"same"}));
  EXPECT_EQ(cursor.CurrentRowId(), 1);
  // The current row itself still matches: the search includes it.
  ASSERT_TRUE(cursor.Find("id=?", {"same"}));
  EXPECT_EQ(cursor.CurrentRowId(), 1);
  // From row 1 on, the next row named 丙 is row 3; from there nothing named 甲 lies ahead.
  ASSERT_TRUE(cursor.Find("name=?", {"丙"}));
  EXPECT_EQ(cursor.CurrentRowId(), 3);
  EXPECT_FALSE(cursor.Find("name=?", {"甲"}));
  EXPECT_EQ(cursor.CurrentRowId(), 3) << "a miss keeps the current row";

  // A fresh cursor changes only the lowest matching row.
  TableCursor edit;
  ASSERT_TRUE(edit.Open("dpjk_dp", db_.Db()));
  ASSERT_TRUE(edit.Find("id=?", {"same"}));
  ASSERT_TRUE(edit.Edit());
  ASSERT_TRUE(edit.SetField("zdxz", std::string("否")));
  ASSERT_TRUE(edit.Update());
  // Row 3 shares the id but keeps 是, since Update touches only the found row.
  EXPECT_EQ(Shops(), (std::vector<std::string>{"1|甲|a1|NULL|same|否", "2|乙|a2|NULL|other|是",
                                               "3|丙|a3|NULL|same|是"}));
}

// Update needs both the modify mode set by Edit and at least one pending value. It writes only the
// columns that were set, then drops back to browse.
TEST_F(CursorTest, UpdateWritesExactlyThePendingColumns) {
  TableCursor cursor;
  ASSERT_TRUE(cursor.Open("dpjk_dp", db_.Db()));
  ASSERT_TRUE(cursor.Find("id=? AND name=?", {"other", "乙"}));
  ASSERT_TRUE(cursor.Edit());
  EXPECT_EQ(cursor.CurrentMode(), Mode::kModify);
  EXPECT_FALSE(cursor.Update()) << "no pending value";
  // Other letter case and 1-based indexes reach the same columns.
  ASSERT_TRUE(cursor.SetField("ZDXZ", std::string("否")));
  // Index 3 is totalSold in the column order name, area, totalSold that Open reports.
  ASSERT_TRUE(cursor.SetField(3, std::string("99")));  // totalSold
  EXPECT_FALSE(cursor.SetField("nonexistent", std::string("x")));
  EXPECT_FALSE(cursor.SetField(0, std::string("x")));
  // The table has eight columns, so 9 is out of range.
  EXPECT_FALSE(cursor.SetField(9, std::string("x")));
  ASSERT_TRUE(cursor.Update());
  EXPECT_EQ(cursor.CurrentMode(), Mode::kBrowse);
  EXPECT_FALSE(cursor.Update()) << "browse mode writes nothing";
  EXPECT_EQ(Shops(), (std::vector<std::string>{"1|甲|a1|NULL|same|是", "2|乙|a2|99|other|否",
                                               "3|丙|a3|NULL|same|是"}));
}

// Each SetField overload stores its own type: 1 << 40 is 1099511627776, and the bytes 'o','k' read
// back as "ok". An empty string stays '' while unset itemPic and sxtime stay NULL. The int 7 lands
// in price as text.
TEST_F(CursorTest, AddLeavesUnsetColumnsNullAndStoresTypedValues) {
  TableCursor cursor;
  ASSERT_TRUE(cursor.Open("dpjk_cp", db_.Db()));
  ASSERT_TRUE(cursor.AddNew());
  ASSERT_TRUE(cursor.SetField("itemId", std::string("1")));
  ASSERT_TRUE(cursor.SetField("title", std::string("")));
  ASSERT_TRUE(cursor.SetField("price", std::int32_t{7}));
  ASSERT_TRUE(cursor.SetField("tjtime", std::int64_t{1} << 40));
  ASSERT_TRUE(cursor.SetField("priceText", 2.5));
  ASSERT_TRUE(cursor.SetField("favcount", std::vector<std::uint8_t>{'o', 'k'}));
  ASSERT_TRUE(cursor.Update());
  EXPECT_EQ(Select("SELECT itemId, quote(itemPic), quote(title), typeof(price), tjtime, "
                   "priceText, CAST(favcount AS TEXT), quote(sxtime) FROM dpjk_cp"),
            std::vector<std::string>{"1|NULL|''|text|1099511627776|2.5|ok|NULL"})
      << "TEXT columns keep the numbers they are given as text";
}

// The new row's values clash with row 1, so Update fails but stays in kAdd with all pending values
// kept. Row 1 is left as it was.
TEST_F(CursorTest, DuplicateKeyIsRefusedAndTheAddStaysPending) {
  TableCursor cursor;
  ASSERT_TRUE(cursor.Open("dpjk_dp", db_.Db()));
  ASSERT_TRUE(cursor.AddNew());
  ASSERT_TRUE(cursor.SetField("name", std::string("甲")));
  ASSERT_TRUE(cursor.SetField("id", std::string("same")));
  ASSERT_TRUE(cursor.SetField("area", std::string("changed")));
  EXPECT_FALSE(cursor.Update());
  EXPECT_EQ(cursor.CurrentMode(), Mode::kAdd);
  EXPECT_EQ(Shops().size(), 3u);
  EXPECT_EQ(Shops()[0], "1|甲|a1|NULL|same|是");
  // The pending values stay: changing the one that clashed is enough to store the row.
  ASSERT_TRUE(cursor.SetField("id", std::string("new")));
  EXPECT_TRUE(cursor.Update());
  // The new row gets rowid 4, and zdxz is NULL because it was never set.
  EXPECT_EQ(Shops().back(), "4|甲|changed|NULL|new|NULL");
  // A NOT NULL column left unset is refused too.
  ASSERT_TRUE(cursor.AddNew());
  ASSERT_TRUE(cursor.SetField("name", std::string("无id")));
  EXPECT_FALSE(cursor.Update());
}

// Matching no row counts as success; the backquoted table name is accepted.
TEST_F(CursorTest, DeleteOfAMissingIdSucceedsAndChangesNothing) {
  const auto before = Shops();
  EXPECT_TRUE(db_.Db().Execute("delete from `dpjk_dp` where id=?", {"missing"}));
  EXPECT_EQ(Shops(), before);
}

TEST_F(CursorTest, CursorOutlivesCloseOfTheDatabaseWithoutCrashing) {
  TableCursor cursor;
  ASSERT_TRUE(cursor.Open("dpjk_dp", db_.Db()));
  ResultSet rows = db_.Db().Query("SELECT name FROM dpjk_dp ORDER BY _ROWID_");
  ASSERT_TRUE(rows.Next());
  // Close succeeds even while a cursor and an unfinished result set still hold statements on the
  // connection.
  EXPECT_TRUE(db_.Close());
  EXPECT_FALSE(db_.IsOpen());
  // Work already under way finishes on the detached connection ...
  EXPECT_EQ(rows.ReadText("name"), "甲");
  EXPECT_TRUE(rows.Next());
  ASSERT_TRUE(cursor.Find("id=?", {"other"}));
  // ... while anything new fails quietly.
  TableCursor late;
  // A cursor opened after Close has no connection to use, so it fails instead of reopening the
  // store.
  EXPECT_FALSE(late.Open("dpjk_dp", db_.Db()));
  EXPECT_FALSE(db_.Db().Query("SELECT 1").IsValid());
}

}  // namespace
}  // namespace qinghe
