// What the report layer reads from either store: the new-item summary of an update run.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "report/new_item_summary.h"
#include "store/item_store.h"

namespace qinghe {
namespace {

class ReportReadsTest : public testing::EngineTest {
 protected:
  void Insert(const std::string& item, const std::string& shop_id, const std::string& shop_name,
              const std::string& stored_at = "2024-03-01 10:00:00") {
    ASSERT_TRUE(InsertNewItem(db_, item, "//pic/x.jpg", shop_name, shop_id, "title " + item,
                              "2024-03-01 10:00:00", "10", stored_at));
  }
};

TEST_P(ReportReadsTest, NewItemSummaryCountsTheItemsStoredAfterTheRunBegan) {
  EXPECT_EQ(LastItemRowId(db_), 0);
  // One store time for all: runs in the same second are told apart by row, not by time.
  Insert("1", "11", "旧店");  // stored before the run
  const std::optional<std::int64_t> start = LastItemRowId(db_);
  ASSERT_TRUE(start.has_value());
  Insert("2", "11", "旧店");
  Insert("3", "22", "甲店");
  Insert("4", "22", "甲店");
  Insert("5", "22", "甲店");
  Insert("6", "33", "乙店");
  Insert("7", "44", "丙店");

  const auto summary = SummarizeNewItems(db_, *start);
  ASSERT_TRUE(summary.has_value());
  EXPECT_EQ(summary->items, 6);
  ASSERT_EQ(summary->shops.size(), 4u);
  EXPECT_EQ(summary->shops[0].name, "甲店");
  EXPECT_EQ(summary->shops[0].items, 3);
  EXPECT_EQ(NewItemNotificationText(*summary),
            "4 家店铺上新了 6 件宝贝\n甲店 3 件、旧店 1 件、乙店 1 件 等");

  const auto later = SummarizeNewItems(db_, *LastItemRowId(db_));
  ASSERT_TRUE(later.has_value());
  EXPECT_TRUE(later->Empty());

  db_.Close();
  EXPECT_EQ(LastItemRowId(db_), std::nullopt);
  EXPECT_EQ(SummarizeNewItems(db_, 0), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Engines, ReportReadsTest,
                         ::testing::Values(testing::Engine::kSqlite, testing::Engine::kPostgres),
                         testing::EngineName);

}  // namespace
}  // namespace qinghe
