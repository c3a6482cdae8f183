// The item history: what a details refresh and a gone mark leave in qinghe_item_history, and
// that the history row and the item's details are kept together or not at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/item_history_store.h"
#include "store/item_state_store.h"
#include "store/item_store.h"
#include "store_fixture.h"

namespace qinghe {
namespace {

constexpr const char* kDay1 = "2024-03-10 09:00:00";
constexpr const char* kDay2 = "2024-03-11 09:00:00";
constexpr const char* kDay3 = "2024-03-12 09:00:00";

class ItemHistoryTest : public testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(InsertNewItem(db_, "9001", "//p/9001.jpg", "青禾小店", "101", "新款", kDay1,
                              "19.90", kDay1));
  }
  std::vector<std::string> HistoryRows() const {
    return Select(
        "SELECT time, priceText, salesText, quote(sales), quote(reviews), quote(favs), gone "
        "FROM qinghe_item_history WHERE itemId='9001' ORDER BY time");
  }
};

TEST_F(ItemHistoryTest, OneRowPerReadingThatChangedSomething) {
  ASSERT_TRUE(StoreItemDetails(db_, "9001", "15.00", "100+", "12", "345", kDay1));
  // The same values a day later: the item's refresh time moves, the history does not grow.
  ASSERT_TRUE(StoreItemDetails(db_, "9001", "15.00", "100+", "12", "345", kDay2));
  EXPECT_EQ(Select("SELECT sxtime FROM dpjk_cp"), std::vector<std::string>{kDay2});
  // Any one value changing is a reading of its own.
  ASSERT_TRUE(StoreItemDetails(db_, "9001", "15.00", "100+", "12", "346", kDay3));
  EXPECT_EQ(HistoryRows(),
            (std::vector<std::string>{"2024-03-10 09:00:00|15.00|100+|100.0|12|345|0",
                                      "2024-03-12 09:00:00|15.00|100+|100.0|12|346|0"}));

  const std::vector<ItemReading> readings = ItemHistory(db_, "9001");
  ASSERT_EQ(readings.size(), 2u);
  EXPECT_EQ(readings[1], ReadingOfDetails("9001", "15.00", "100+", "12", "346", kDay3));
  EXPECT_TRUE(ItemHistory(db_, "unknown").empty());
}

TEST_F(ItemHistoryTest, CountsAreReadAsTheListReadsThem) {
  struct Case {
    const char* sales;
    const char* reviews;
    const char* favs;
    const char* stored;  // quote(sales)|quote(reviews)|quote(favs)
  };
  const Case cases[] = {
      {"1.2万+", "3", "0", "12000.0|3|0"},
      {"3亿", "１２", "7千", "300000000.0|12|7"},
      {"", "", "", "NULL|NULL|NULL"},
      {"暂无", "很多", "1,024", "NULL|NULL|1"},
  };
  int day = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sales);
    const std::string time = "2024-03-" + std::to_string(day++) + " 09:00:00";
    ASSERT_TRUE(StoreItemDetails(db_, "9001", "9.9", c.sales, c.reviews, c.favs, time));
    EXPECT_EQ(Select("SELECT quote(sales)||'|'||quote(reviews)||'|'||quote(favs) FROM "
                     "qinghe_item_history WHERE time='" +
                     time + "'"),
              std::vector<std::string>{c.stored});
  }
}

TEST_F(ItemHistoryTest, NothingForAnItemThatIsNotStored) {
  EXPECT_FALSE(StoreItemDetails(db_, "404", "1", "1", "1", "1", kDay1));
  EXPECT_EQ(Select("SELECT count(*) FROM qinghe_item_history"), std::vector<std::string>{"0"});
}

TEST_F(ItemHistoryTest, AGoneItemEndsWithOneGoneReadingCarryingItsLastValues) {
  ASSERT_TRUE(StoreItemDetails(db_, "9001", "15.00", "100+", "12", "345", kDay1));
  ASSERT_TRUE(MarkItemGone(db_, "9001", "已下架", kDay2));
  ASSERT_TRUE(MarkItemGone(db_, "9001", "已下架", kDay3));
  EXPECT_EQ(HistoryRows(),
            (std::vector<std::string>{"2024-03-10 09:00:00|15.00|100+|100.0|12|345|0",
                                      "2024-03-11 09:00:00|15.00|100+|100.0|12|345|1"}));

  // An item gone before its first details refresh: one gone reading, without values.
  ASSERT_TRUE(InsertNewItem(db_, "9002", "//p", "青禾小店", "101", "t", kDay1, "1", kDay1));
  ASSERT_TRUE(MarkItemGone(db_, "9002", "宝贝不存在", kDay2));
  EXPECT_EQ(Select("SELECT time, quote(priceText), quote(favs), gone FROM qinghe_item_history "
                   "WHERE itemId='9002'"),
            std::vector<std::string>{"2024-03-11 09:00:00|''|NULL|1"});
}

TEST_F(ItemHistoryTest, AFailedHistoryWriteKeepsTheDetailsUnchangedAndTheOtherWayRound) {
  ASSERT_TRUE(StoreItemDetails(db_, "9001", "15.00", "100+", "12", "345", kDay1));
  // The history refuses every new row: the refresh fails as a whole.
  ASSERT_TRUE(
      db_.Execute("CREATE TRIGGER refuse BEFORE INSERT ON qinghe_item_history BEGIN "
                  "SELECT RAISE(ABORT, 'refused'); END"));
  EXPECT_FALSE(StoreItemDetails(db_, "9001", "14.00", "200+", "13", "400", kDay2));
  EXPECT_FALSE(MarkItemGone(db_, "9001", "已下架", kDay2));
  EXPECT_EQ(Select("SELECT priceText, favcount, sxtime FROM dpjk_cp"),
            std::vector<std::string>{"15.00|345|2024-03-10 09:00:00"});
  EXPECT_FALSE(IsItemGone(db_, "9001"));
  ASSERT_TRUE(db_.Execute("DROP TRIGGER refuse"));

  // The item's row refuses the update: no history row either.
  ASSERT_TRUE(
      db_.Execute("CREATE TRIGGER refuse BEFORE UPDATE ON dpjk_cp BEGIN "
                  "SELECT RAISE(ABORT, 'refused'); END"));
  EXPECT_FALSE(StoreItemDetails(db_, "9001", "14.00", "200+", "13", "400", kDay2));
  EXPECT_EQ(HistoryRows().size(), 1u);
  ASSERT_TRUE(db_.Execute("DROP TRIGGER refuse"));

  // Both writes work again, and a later transaction is not disturbed by the failed ones.
  EXPECT_TRUE(StoreItemDetails(db_, "9001", "14.00", "200+", "13", "400", kDay2));
  EXPECT_EQ(HistoryRows().size(), 2u);
}

TEST(ItemHistoryOpen, AFileWithoutTheTableGainsItOnTheFirstWrite) {
  // A store opened without the start-up step (as the window's tests and older callers do).
  testing::TempFolder folder;
  const auto file = folder.Path() / "sj.db";
  {
    LocalDb setup;
    ASSERT_TRUE(OpenLocalStore(setup, file));
    ASSERT_TRUE(setup.Execute("DROP TABLE qinghe_item_history"));
  }
  LocalDb db;
  ASSERT_TRUE(db.Open(file));
  ASSERT_TRUE(InsertNewItem(db, "1", "//p", "店", "9", "t", kDay1, "1", kDay1));
  EXPECT_TRUE(StoreItemDetails(db, "1", "1.00", "5", "6", "7", kDay1));
  EXPECT_EQ(testing::Rows(file, "SELECT itemId, favs FROM qinghe_item_history"),
            std::vector<std::string>{"1|7"});
}

}  // namespace
}  // namespace qinghe
