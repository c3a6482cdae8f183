// The item history in sj.db: how qinghe_item_history keeps the readings, and a file that lacks
// the table. What the routines do on either store is tested in tests/store_engines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/item_history_store.h"
#include "store/item_store.h"
#include "store/sqlite_store.h"
#include "store_fixture.h"

namespace qinghe {
namespace {

constexpr const char* kDay1 = "2024-03-10 09:00:00";
constexpr const char* kDay2 = "2024-03-11 09:00:00";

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

TEST_F(ItemHistoryTest, ReadingsAreStoredAsNumbersInTheFileColumns) {
  // The routines' behaviour on both stores is in tests/store_engines; here, how sj.db keeps it.
  ASSERT_TRUE(db_.StoreItemDetails("9001", "15.00", "1.2万+", "12", "345", kDay1));
  ASSERT_TRUE(db_.MarkItemGone("9001", "已下架", kDay2));
  EXPECT_EQ(HistoryRows(),
            (std::vector<std::string>{"2024-03-10 09:00:00|15.00|1.2万+|12000.0|12|345|0",
                                      "2024-03-11 09:00:00|15.00|1.2万+|12000.0|12|345|1"}));
}

TEST(ItemHistoryOpen, AFileWithoutTheTableGainsItOnTheFirstWrite) {
  // A store opened without the start-up step (as the window's tests and older callers do).
  testing::TempFolder folder;
  const auto file = folder.Path() / "sj.db";
  {
    SqliteStore setup;
    ASSERT_TRUE(OpenLocalStore(setup, file));
    ASSERT_TRUE(setup.Db().Execute("DROP TABLE qinghe_item_history"));
  }
  SqliteStore db;
  ASSERT_TRUE(db.Open(file));
  ASSERT_TRUE(InsertNewItem(db, "1", "//p", "店", "9", "t", kDay1, "1", kDay1));
  EXPECT_TRUE(db.StoreItemDetails("1", "1.00", "5", "6", "7", kDay1));
  EXPECT_EQ(testing::Rows(file, "SELECT itemId, favs FROM qinghe_item_history"),
            std::vector<std::string>{"1|7"});
}

}  // namespace
}  // namespace qinghe
