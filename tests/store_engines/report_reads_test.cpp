// What the report layer and the alerts read from either store: the new-item summary of an update
// run, the items of a run and of a day, and the sent-marks that let one sender through.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "notify/run_items.h"
#include "notify/sent_marks.h"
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
  static std::vector<std::string> Ids(const std::optional<std::vector<NotifyItem>>& items) {
    std::vector<std::string> ids;
    for (const NotifyItem& item : items.value()) ids.push_back(item.item_id);
    return ids;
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

TEST_P(ReportReadsTest, AlertsReadTheItemsOfARunAndOfADayInStoringOrder) {
  Insert("5001", "s1", "店s1", "2026-12-12 23:59:59");
  const std::int64_t before = LastItemRowId(db_).value();
  Insert("5003", "s2", "店s2", "2026-12-13 18:30:00");
  Insert("5002", "s1", "店s1", "2026-12-13 00:00:00");
  const std::int64_t after = LastItemRowId(db_).value();
  Insert("5004", "s2", "店s2", "2026-12-14 00:00:00");

  const auto run = ReadItemsInRows(db_, before, after, kDefaultItemPage);
  EXPECT_EQ(Ids(run), (std::vector<std::string>{"5003", "5002"}));
  const NotifyItem& first = run->front();
  EXPECT_EQ(first.title, "title 5003");
  EXPECT_EQ(first.shop_id, "s2");
  EXPECT_EQ(first.shop_name, "店s2");
  EXPECT_EQ(first.price, "10");
  EXPECT_EQ(first.first_seen, "2026-12-13 18:30:00");
  EXPECT_EQ(first.url, "https://item.taobao.com/item.htm?id=5003");
  EXPECT_TRUE(ReadItemsInRows(db_, after + 1, after + 1, kDefaultItemPage)->empty());

  EXPECT_EQ(Ids(ReadItemsFirstSeenOn(db_, "2026-12-13", kDefaultItemPage)),
            (std::vector<std::string>{"5003", "5002"}));
  EXPECT_TRUE(ReadItemsFirstSeenOn(db_, "2026-12-15", kDefaultItemPage)->empty());
}

TEST_P(ReportReadsTest, SentMarksLetOneSenderThrough) {
  const std::string a = NewClaimToken();
  const std::string b = NewClaimToken();
  EXPECT_NE(a, b);
  EXPECT_FALSE(WasSent(db_, "run:0-3", "群"));
  EXPECT_TRUE(ClaimSend(db_, "run:0-3", "群", a));
  EXPECT_FALSE(ClaimSend(db_, "run:0-3", "群", b));     // a is sending
  EXPECT_TRUE(ClaimSend(db_, "run:0-3", "另一群", b));  // marks are per channel
  ReleaseClaim(db_, "run:0-3", "群", a);                // a failed: another may try
  EXPECT_TRUE(ClaimSend(db_, "run:0-3", "群", b));
  MarkSent(db_, "run:0-3", "群", b);
  EXPECT_TRUE(WasSent(db_, "run:0-3", "群"));
  EXPECT_FALSE(ClaimSend(db_, "run:0-3", "群", a));
  ReleaseClaim(db_, "run:0-3", "群", b);  // a sent mark is never released
  EXPECT_TRUE(WasSent(db_, "run:0-3", "群"));
}

TEST_P(ReportReadsTest, AClaimLeftByADeadSenderIsTakenOverWhenStale) {
  ASSERT_TRUE(ClaimSend(db_, "run:0-3", "群", "dead"));
  const std::string stale = "2000-01-01 00:00:00";  // a claim made long ago
  if (GetParam() == testing::Engine::kSqlite) {
    ASSERT_TRUE(db_.Execute("UPDATE qinghe_notify_marks SET time=?", {stale}));
  } else {
    auto connection = PgConnection::Connect(location_);
    ASSERT_TRUE(connection);
    ASSERT_TRUE(connection->Run("UPDATE qinghe_notify_marks SET time = $1", {stale}).Ok());
  }
  EXPECT_TRUE(ClaimSend(db_, "run:0-3", "群", "alive"));
  EXPECT_FALSE(ClaimSend(db_, "run:0-3", "群", "dead"));
}

INSTANTIATE_TEST_SUITE_P(Engines, ReportReadsTest,
                         ::testing::Values(testing::Engine::kSqlite, testing::Engine::kPostgres),
                         testing::EngineName);

}  // namespace
}  // namespace qinghe
