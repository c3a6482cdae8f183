#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine_fixture.h"
#include "store/item_state_store.h"
#include "store/settings_store.h"
#include "store/shop_lease.h"
#include "store/shop_store.h"

namespace qinghe {
namespace {

constexpr const char* kNow = "2024-03-10 14:05:09";
constexpr const char* kDueBefore = "2024-03-09 14:05:09";  // a day before kNow

using SettingsAndStateTest = testing::EngineTest;

TEST_P(SettingsAndStateTest, SettingsAndGoneItemsKeepTheirLastValue) {
  EXPECT_FALSE(ReadSetting(db_, kAutoUpdateSettingKey).has_value());
  ASSERT_TRUE(WriteSetting(db_, kAutoUpdateSettingKey, "1"));
  ASSERT_TRUE(WriteSetting(db_, kAutoUpdateSettingKey, "0"));
  ASSERT_TRUE(WriteSetting(db_, "app_key", "k'; --"));
  EXPECT_EQ(ReadSetting(db_, kAutoUpdateSettingKey), "0");
  EXPECT_EQ(ReadSetting(db_, "app_key"), "k'; --");

  EXPECT_FALSE(IsItemGone(db_, "9001"));
  EXPECT_TRUE(GoneItemIds(db_).empty());
  ASSERT_TRUE(MarkItemGone(db_, "9001", "已下架", kNow));
  ASSERT_TRUE(MarkItemGone(db_, "9001", "已删除", kNow));
  ASSERT_TRUE(MarkItemGone(db_, "9002", "已删除", kNow));
  EXPECT_TRUE(IsItemGone(db_, "9001"));
  EXPECT_FALSE(IsItemGone(db_, "9003"));
  EXPECT_EQ(GoneItemIds(db_), (std::unordered_set<std::string>{"9001", "9002"}));
  EXPECT_EQ(Select("qinghe_item_state", {"itemId", "reason"}, "", "\"itemId\""),
            (std::vector<std::string>{"9001|已删除", "9002|已删除"}));
}

TEST_P(SettingsAndStateTest, OnlyAServerStoreSharesShopsBetweenWorkers) {
  ASSERT_TRUE(InsertShop(db_, "店", "", "", "101", "", kNow));
  const auto claimed = ClaimDueShops(db_, "w1", kDueBefore, 5, 60);
  if (GetParam() == testing::Engine::kSqlite) {
    EXPECT_FALSE(claimed.has_value());
    EXPECT_FALSE(RenewShopLease(db_, "w1", "101", 60));
  } else {
    ASSERT_TRUE(claimed.has_value());
    EXPECT_EQ(claimed->size(), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, SettingsAndStateTest,
                         ::testing::Values(testing::Engine::kSqlite, testing::Engine::kPostgres),
                         testing::EngineName);

// Leases exist on the server store only.
class LeaseTest : public testing::EngineTest {
 protected:
  void AddShops(int count) {
    for (int i = 0; i < count; ++i) {
      ASSERT_TRUE(
          InsertShop(db_, "店" + std::to_string(i), "", "", std::to_string(1000 + i), "", kNow));
    }
  }
  std::vector<std::string> Ids(const std::optional<std::vector<ShopRecord>>& shops) {
    std::vector<std::string> ids;
    for (const ShopRecord& shop : shops.value()) ids.push_back(shop.id);
    return ids;
  }
};

TEST_P(LeaseTest, ClaimsTakeDueShopsOnceUntilReleasedOrStamped) {
  AddShops(4);
  ASSERT_TRUE(SetShopAutoUpdate(db_, "否", "1003"));  // takes no part in updates
  ASSERT_EQ(MarkShopRefreshed(db_, "1002", kNow), MarkShopResult::kMarked);        // fresh
  ASSERT_EQ(MarkShopRefreshed(db_, "1001", kDueBefore), MarkShopResult::kMarked);  // just due

  EXPECT_EQ(Ids(ClaimDueShops(db_, "w1", kDueBefore, 1, 60)), std::vector<std::string>{"1000"})
      << "never refreshed comes first";
  EXPECT_EQ(Ids(ClaimDueShops(db_, "w2", kDueBefore, 5, 60)), std::vector<std::string>{"1001"});
  EXPECT_TRUE(ClaimDueShops(db_, "w2", kDueBefore, 5, 60)->empty()) << "all due shops leased";

  EXPECT_TRUE(RenewShopLease(db_, "w1", "1000", 60));
  EXPECT_FALSE(RenewShopLease(db_, "w2", "1000", 60)) << "not w2's lease";

  // w2 walked its shop: stamped and released, it is no longer due.
  ASSERT_EQ(MarkShopRefreshed(db_, "1001", kNow), MarkShopResult::kMarked);
  ASSERT_TRUE(ReleaseShopLeases(db_, "w2", "1001"));
  // w1 gave up without a walk (stopped): the shop is due again for anyone.
  ASSERT_TRUE(ReleaseShopLeases(db_, "w1"));
  EXPECT_FALSE(RenewShopLease(db_, "w1", "1000", 60));
  EXPECT_EQ(Ids(ClaimDueShops(db_, "w3", kDueBefore, 5, 60)), std::vector<std::string>{"1000"});
}

TEST_P(LeaseTest, AnExpiredLeaseIsTakenOverAndItsOwnerLosesIt) {
  AddShops(1);
  ASSERT_EQ(ClaimDueShops(db_, "killed", kDueBefore, 5, 1)->size(), 1u);
  EXPECT_TRUE(ClaimDueShops(db_, "w2", kDueBefore, 5, 60)->empty());
  // Wait for the one-second lease to run out: claim until it is taken (bounded).
  std::vector<std::string> taken;
  for (int attempt = 0; attempt < 100 && taken.empty(); ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    taken = Ids(ClaimDueShops(db_, "w2", kDueBefore, 5, 60));
  }
  EXPECT_EQ(taken, std::vector<std::string>{"1000"});
  EXPECT_FALSE(RenewShopLease(db_, "killed", "1000", 60));
  EXPECT_TRUE(RenewShopLease(db_, "w2", "1000", 60));
}

TEST_P(LeaseTest, ConcurrentClaimsNeverShareAShop) {
  constexpr int kShops = 60;
  constexpr int kWorkers = 6;
  AddShops(kShops);
  std::mutex mutex;
  std::vector<std::string> all;
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      // Each worker on a connection of its own, as separate processes would be.
      LocalDb own;
      if (!OpenChosenStore(own, location_, folder_)) return;
      const std::string owner = "w" + std::to_string(w);
      for (int round = 0; round < kShops; ++round) {
        const auto claimed = ClaimDueShops(own, owner, kDueBefore, 3, 60);
        if (!claimed || claimed->empty()) break;
        std::lock_guard lock(mutex);
        for (const ShopRecord& shop : *claimed) all.push_back(shop.id);
      }
    });
  }
  for (auto& worker : workers) worker.join();
  const std::set<std::string> distinct(all.begin(), all.end());
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kShops)) << "a shop was claimed twice or lost";
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kShops));
}

INSTANTIATE_TEST_SUITE_P(Engines, LeaseTest, ::testing::Values(testing::Engine::kPostgres),
                         testing::EngineName);

}  // namespace
}  // namespace qinghe
