#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "store/item_history_store.h"
#include "store/item_store.h"
#include "store/result_set.h"
#include "store/shop_counts.h"
#include "store/store.h"
#include "store/write_transaction.h"
#include "store_fixture.h"
#include "support/wait_until.h"

namespace qinghe {
namespace {

constexpr const char* kNow = "2024-03-10 14:05:09";

class SharedConnection : public testing::StoreTest {};

// Workers write and read through the one shared connection at the same time: every insert
// lands exactly once and every count seen is a count that existed.
TEST_F(SharedConnection, ThreadsShareTheConnection) {
  ASSERT_TRUE(db_.InsertShop("店", "", "", "1", "", kNow));
  constexpr int kThreads = 4;
  constexpr int kItemsEach = 40;
  std::atomic<int> failures{0};
  std::vector<std::jthread> workers;
  workers.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < kItemsEach; ++i) {
        const std::string id = std::to_string(t) + "-" + std::to_string(i);
        if (db_.ItemExists(id) ||
            !InsertNewItem(db_, id, "", "店", "1", "", "2024-03-10 10:00:00", "", kNow) ||
            !db_.StoreItemDetails(id, "1", "2", "3", "4", kNow) || !db_.ItemExists(id)) {
          ++failures;
        }
        const int count =
            static_cast<int>(CountShopItems(db_, CountWindow::kToday, "1", "2024-03-10"));
        if (count < i + 1 || count > kThreads * kItemsEach) ++failures;
      }
    });
  }
  workers.clear();  // joins
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(CountShopItems(db_, CountWindow::kAll, "1", "2024-03-10"), kThreads * kItemsEach);
  EXPECT_EQ(Select("SELECT count(*) FROM dpjk_cp WHERE sxtime IS NULL"),
            std::vector<std::string>{"0"});
}

// The history refuses every row, so each details write fails at its history row and its
// transaction rolls back.
void RefuseHistoryRows(SqliteStore& db) {
  ASSERT_TRUE(db.Db().Execute(
      "CREATE TEMP TRIGGER refuse_history BEFORE INSERT ON main.qinghe_item_history "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
}

// A transaction that rolls back undoes its own writes only: a shop another thread inserts while
// it is open lands all the same (the other thread's write waits for the transaction to end).
TEST_F(SharedConnection, RollbackNeverUndoesAnotherThreadsWrite) {
  ASSERT_TRUE(InsertNewItem(db_, "9001", "", "店", "1", "", "2024-03-10 10:00:00", "", kNow));
  RefuseHistoryRows(db_);
  std::atomic<bool> inserted{false};
  std::jthread other;
  {
    WriteTransaction transaction(db_.Db());
    ASSERT_TRUE(transaction.Begun());
    ASSERT_TRUE(db_.Db().Execute("UPDATE dpjk_cp SET priceText='9' WHERE itemId='9001'"));
    other = std::jthread([&] { inserted = db_.InsertShop("另一家店", "", "", "77", "", kNow); });
    // The other thread's chance to write while the transaction is open (it must not get in).
    testing::WaitUntil([&] { return inserted.load(); }, std::chrono::milliseconds(300));
    EXPECT_FALSE(db_.AppendItemReading(ReadingOfDetails("9001", "9", "", "", "", kNow)));
  }  // rolls back
  other.join();
  EXPECT_TRUE(inserted.load());
  EXPECT_EQ(Select("SELECT name FROM dpjk_dp WHERE id='77'"), std::vector<std::string>{"另一家店"});
  EXPECT_EQ(Select("SELECT priceText FROM dpjk_cp WHERE itemId='9001'"),
            std::vector<std::string>{"NULL"});
}

// The same through the routines the update runs: details writes failing at their history row
// on one thread while another inserts shops; every shop lands.
TEST_F(SharedConnection, FailingDetailsWritesKeepEveryShopAnotherThreadInserts) {
  constexpr int kRounds = 60;
  for (int i = 0; i < kRounds; ++i) {
    ASSERT_TRUE(InsertNewItem(db_, "i" + std::to_string(i), "", "店", "1", "",
                              "2024-03-10 10:00:00", "", kNow));
  }
  RefuseHistoryRows(db_);
  std::atomic<int> shops_written{0};
  {
    std::jthread details([&] {
      for (int i = 0; i < kRounds; ++i) {
        EXPECT_FALSE(db_.StoreItemDetails("i" + std::to_string(i), "1", "2", "3", "4", kNow));
      }
    });
    std::jthread shops([&] {
      for (int i = 0; i < kRounds; ++i) {
        if (db_.InsertShop("店" + std::to_string(i), "", "", std::to_string(100 + i), "", kNow)) {
          ++shops_written;
        }
      }
    });
  }
  EXPECT_EQ(shops_written.load(), kRounds);
  EXPECT_EQ(Select("SELECT count(*) FROM dpjk_dp"),
            std::vector<std::string>{std::to_string(kRounds)});
  EXPECT_EQ(Select("SELECT count(*) FROM dpjk_cp WHERE sxtime IS NOT NULL"),
            std::vector<std::string>{"0"});
}

// Closing while other threads are in the middle of their work must never crash: their
// operations either complete or fail quietly.
TEST_F(SharedConnection, CloseWhileWorkersRunIsSafe) {
  ASSERT_TRUE(db_.InsertShop("店", "", "", "1", "", kNow));
  std::atomic<bool> started{false};
  std::vector<std::jthread> workers;
  workers.reserve(3);
  for (int t = 0; t < 3; ++t) {
    workers.emplace_back([&, t](const std::stop_token& stop) {
      for (int i = 0; i < 100000 && !stop.stop_requested(); ++i) {
        started = true;
        const std::string id = std::to_string(t) + "-" + std::to_string(i);
        InsertNewItem(db_, id, "", "店", "1", "", "2024-03-10 10:00:00", "", kNow);
        CountShopItems(db_, CountWindow::kAll, "1", "2024-03-10");
        ResultSet rows = db_.Db().Query("SELECT itemId FROM dpjk_cp ORDER BY _ROWID_ LIMIT 5");
        while (rows.Next()) rows.ReadText(1);
      }
    });
  }
  while (!started) std::this_thread::yield();
  // The close lands while the threads are busy with the connection.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(db_.Close());
  workers.clear();
  EXPECT_FALSE(db_.IsOpen());
  EXPECT_FALSE(db_.ItemExists("0-0"));
  EXPECT_EQ(CountShopItems(db_, CountWindow::kAll, "1", "2024-03-10"), 0);
}

}  // namespace
}  // namespace qinghe
