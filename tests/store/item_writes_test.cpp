// The item writes run as single statements when the item table has its usual columns, and take
// the cursor's way otherwise. Both must give the cursor's results on files of other shapes too:
// the lowest matching row when an id is stored twice, and, on a table lacking a column, the
// other columns written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/item_store.h"
#include "store/sqlite_store.h"
#include "store_fixture.h"

namespace qinghe {
namespace {

constexpr const char* kNow = "2024-03-10 14:05:09";

struct Shape {
  const char* name;
  const char* createTable;
  const char* columnsRead;  // what the check reads back, per row in row-id order
  std::vector<std::string> expected;
};

class ItemWrites : public ::testing::TestWithParam<Shape> {};

TEST_P(ItemWrites, GiveTheCursorsResults) {
  testing::TempFolder folder;
  const auto file = folder.Path() / "sj.db";
  SqliteStore db;
  ASSERT_TRUE(db.Open(file, true));
  ASSERT_TRUE(db.Db().Execute(GetParam().createTable));

  ASSERT_TRUE(
      InsertNewItem(db, "7", "//p/7.jpg", "店", "1", "甲", "2024-03-09 10:00:00", "9.90", kNow));
  // Without a primary key the same id can be stored twice; the details go to the first row.
  ASSERT_TRUE(InsertNewItem(db, "7", "//p/7b.jpg", "店", "1", "乙", "bad", "8.80", kNow));
  ASSERT_TRUE(db.StoreItemDetails("7", "7.70", "10+", "3", "40", "2024-03-10 15:00:00"));
  EXPECT_FALSE(db.StoreItemDetails("8", "1", "1", "1", "1", kNow)) << "not stored";
  db.Close();

  EXPECT_EQ(testing::Rows(file, std::string("SELECT ") + GetParam().columnsRead +
                                    " FROM dpjk_cp ORDER BY _ROWID_"),
            GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ItemWrites,
    ::testing::Values(
        Shape{"AllColumnsNoKey",
              "CREATE TABLE dpjk_cp (itemId TEXT, itemPic TEXT, name TEXT, id TEXT, title TEXT, "
              "time TEXT, sjtime TEXT, price TEXT, tjtime TEXT, priceText TEXT, "
              "vagueSellCount TEXT, totalCount TEXT, favcount TEXT, sxtime TEXT)",
              "itemPic, title, sjtime, priceText, vagueSellCount, totalCount, favcount, sxtime",
              {"http://p/7.jpg|甲|2024-03-09|7.70|10+|3|40|2024-03-10 15:00:00",
               "http://p/7b.jpg|乙||NULL|NULL|NULL|NULL|NULL"}},
        Shape{"MissingSjtimeAndFavcount",
              "CREATE TABLE dpjk_cp (itemId TEXT, itemPic TEXT, name TEXT, id TEXT, title TEXT, "
              "time TEXT, price TEXT, tjtime TEXT, priceText TEXT, vagueSellCount TEXT, "
              "totalCount TEXT, sxtime TEXT)",
              "itemPic, title, price, priceText, vagueSellCount, totalCount, sxtime",
              {"http://p/7.jpg|甲|9.90|7.70|10+|3|2024-03-10 15:00:00",
               "http://p/7b.jpg|乙|8.80|NULL|NULL|NULL|NULL"}}),
    [](const auto& shape) { return std::string(shape.param.name); });

}  // namespace
}  // namespace qinghe
