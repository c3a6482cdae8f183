#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "store/item_store.h"
#include "store/local_db.h"
#include "store/result_set.h"
#include "store/shop_counts.h"
#include "store/shop_store.h"
#include "store_fixture.h"

namespace qinghe {
namespace {

constexpr const char* kNow = "2024-03-10 14:05:09";

class SharedConnection : public testing::StoreTest {};

// Workers write and read through the one shared connection at the same time: every insert
// lands exactly once and every count seen is a count that existed.
TEST_F(SharedConnection, ThreadsShareTheConnection) {
  ASSERT_TRUE(InsertShop(db_, "店", "", "", "1", "", kNow));
  constexpr int kThreads = 4;
  constexpr int kItemsEach = 40;
  std::atomic<int> failures{0};
  std::vector<std::jthread> workers;
  workers.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < kItemsEach; ++i) {
        const std::string id = std::to_string(t) + "-" + std::to_string(i);
        if (ItemExists(db_, id) ||
            !InsertNewItem(db_, id, "", "店", "1", "", "2024-03-10 10:00:00", "", kNow) ||
            !StoreItemDetails(db_, id, "1", "2", "3", "4", kNow) || !ItemExists(db_, id)) {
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

// Closing while other threads are in the middle of their work must never crash: their
// operations either complete or fail quietly.
TEST_F(SharedConnection, CloseWhileWorkersRunIsSafe) {
  ASSERT_TRUE(InsertShop(db_, "店", "", "", "1", "", kNow));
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
        ResultSet rows = db_.Query("SELECT itemId FROM dpjk_cp ORDER BY _ROWID_ LIMIT 5");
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
  EXPECT_FALSE(ItemExists(db_, "0-0"));
  EXPECT_EQ(CountShopItems(db_, CountWindow::kAll, "1", "2024-03-10"), 0);
}

}  // namespace
}  // namespace qinghe
