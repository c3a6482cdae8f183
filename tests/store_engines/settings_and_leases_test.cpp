#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine_fixture.h"
#include "store/chosen_store.h"
#include "store/settings_store.h"
#include "store/sqlite_store.h"

namespace qinghe {
namespace {

constexpr const char* kNow = "2024-03-10 14:05:09";
constexpr const char* kDueBefore = "2024-03-09 14:05:09";  // a day before kNow

using SettingsAndStateTest = testing::EngineTest;

TEST_P(SettingsAndStateTest, SettingsAndGoneItemsKeepTheirLastValue) {
  EXPECT_FALSE(db_.ReadSetting(kAutoUpdateSettingKey).has_value());
  ASSERT_TRUE(db_.WriteSetting(kAutoUpdateSettingKey, "1"));
  ASSERT_TRUE(db_.WriteSetting(kAutoUpdateSettingKey, "0"));
  ASSERT_TRUE(db_.WriteSetting("app_key", "k'; --"));
  EXPECT_EQ(db_.ReadSetting(kAutoUpdateSettingKey), "0");
  EXPECT_EQ(db_.ReadSetting("app_key"), "k'; --");

  EXPECT_FALSE(db_.IsItemGone("9001"));
  EXPECT_TRUE(db_.GoneItemIds().empty());
  ASSERT_TRUE(db_.MarkItemGone("9001", "已下架", kNow));
  ASSERT_TRUE(db_.MarkItemGone("9001", "已删除", kNow));
  ASSERT_TRUE(db_.MarkItemGone("9002", "已删除", kNow));
  EXPECT_TRUE(db_.IsItemGone("9001"));
  EXPECT_FALSE(db_.IsItemGone("9003"));
  EXPECT_EQ(db_.GoneItemIds(), (std::unordered_set<std::string>{"9001", "9002"}));
  EXPECT_EQ(Select("qinghe_item_state", {"itemId", "reason"}, "", "\"itemId\""),
            (std::vector<std::string>{"9001|已删除", "9002|已删除"}));
}

// A claim of up to `limit` shops, due as the workers count it, leased for `lease_seconds`.
ShopClaim Claim(const std::string& owner, int limit = 5, int lease_seconds = 60) {
  ShopClaim claim;
  claim.owner = owner;
  claim.due_before = kDueBefore;
  claim.limit = limit;
  claim.lease_seconds = lease_seconds;
  return claim;
}

TEST_P(SettingsAndStateTest, OnlyAServerStoreSharesShopsBetweenWorkers) {
  ASSERT_TRUE(db_.InsertShop("店", "", "", "101", "", kNow));
  const auto claimed = db_.ClaimDueShops(Claim("w1"));
  if (GetParam() == testing::Engine::kSqlite) {
    EXPECT_FALSE(claimed.has_value());
    EXPECT_FALSE(db_.RenewShopLease("w1", "101", 60));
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
          db_.InsertShop("店" + std::to_string(i), "", "", std::to_string(1000 + i), "", kNow));
    }
  }
  std::vector<std::string> Ids(const std::optional<std::vector<ShopRecord>>& shops) {
    std::vector<std::string> ids;
    for (const ShopRecord& shop : shops.value()) ids.push_back(shop.id);
    return ids;
  }
  // Runs a statement on the server store over a connection of its own.
  bool Sql(const std::string& sql) {
    auto connection = PgConnection::Connect(location_);
    return connection && connection->Run(sql).Ok();
  }
};

TEST_P(LeaseTest, ClaimsTakeDueShopsOnceUntilReleasedOrStamped) {
  AddShops(4);
  ASSERT_TRUE(db_.SetShopAutoUpdate("否", "1003"));  // takes no part in updates
  ASSERT_EQ(db_.MarkShopRefreshed("1002", kNow), MarkShopResult::kMarked);  // walked just now
  // Walked before the server kept the time of walks (or copied from sj.db): its stamp, in the
  // walking machine's local time, is compared with the claim's text.
  ASSERT_TRUE(Sql(R"(UPDATE dpjk_dp SET "sxtime" = '2024-03-09 14:05:09' WHERE "id" = '1001')"));

  EXPECT_EQ(Ids(db_.ClaimDueShops(Claim("w1", 1))), std::vector<std::string>{"1000"})
      << "never refreshed comes first";
  EXPECT_EQ(Ids(db_.ClaimDueShops(Claim("w2"))), std::vector<std::string>{"1001"});
  EXPECT_TRUE(db_.ClaimDueShops(Claim("w2"))->empty()) << "all due shops leased";

  EXPECT_TRUE(db_.RenewShopLease("w1", "1000", 60));
  EXPECT_FALSE(db_.RenewShopLease("w2", "1000", 60)) << "not w2's lease";

  // w2 walked its shop: stamped and released, it is no longer due.
  ASSERT_EQ(db_.MarkShopRefreshed("1001", kNow), MarkShopResult::kMarked);
  ASSERT_TRUE(db_.ReleaseShopLeases("w2", "1001"));
  // w1 gave up without a walk (stopped): the shop is due again for anyone.
  ASSERT_TRUE(db_.ReleaseShopLeases("w1"));
  EXPECT_FALSE(db_.RenewShopLease("w1", "1000", 60));
  EXPECT_EQ(Ids(db_.ClaimDueShops(Claim("w3"))), std::vector<std::string>{"1000"});
}

// When a shop is due is the server's count of time since its last walk: the stamp's text, in
// whatever zone its machine keeps, decides nothing once the server has a time for the walk.
TEST_P(LeaseTest, TheServersClockDecidesWhenAWalkedShopIsDueAgain) {
  AddShops(3);
  // Stamped with texts a day apart, as machines in far apart zones write them at one moment.
  ASSERT_EQ(db_.MarkShopRefreshed("1000", "2024-03-08 00:00:00"), MarkShopResult::kMarked);
  ASSERT_EQ(db_.MarkShopRefreshed("1001", "2024-03-12 00:00:00"), MarkShopResult::kMarked);
  ASSERT_EQ(db_.MarkShopRefreshed("1002", kNow), MarkShopResult::kMarked);
  EXPECT_TRUE(db_.ClaimDueShops(Claim("w1"))->empty()) << "all three were walked just now";

  // A day and an hour later by the server's clock, whatever their texts say.
  ASSERT_TRUE(
      Sql("UPDATE qinghe_shop_walked SET walked_at = now() - interval '25 hours' "
          "WHERE id IN ('1001', '1002')"));
  std::vector<std::string> due = Ids(db_.ClaimDueShops(Claim("w1")));
  std::sort(due.begin(), due.end());
  EXPECT_EQ(due, (std::vector<std::string>{"1001", "1002"}));
}

TEST_P(LeaseTest, AnExpiredLeaseIsTakenOverAndItsOwnerLosesIt) {
  AddShops(1);
  ASSERT_EQ(db_.ClaimDueShops(Claim("killed", 5, 1))->size(), 1u);
  EXPECT_TRUE(db_.ClaimDueShops(Claim("w2"))->empty());
  // Wait for the one-second lease to run out: claim until it is taken (bounded).
  std::vector<std::string> taken;
  for (int attempt = 0; attempt < 100 && taken.empty(); ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    taken = Ids(db_.ClaimDueShops(Claim("w2")));
  }
  EXPECT_EQ(taken, std::vector<std::string>{"1000"});
  EXPECT_FALSE(db_.RenewShopLease("killed", "1000", 60));
  EXPECT_TRUE(db_.RenewShopLease("w2", "1000", 60));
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
      ChosenStore own;
      if (!OpenChosenStore(own, location_, folder_)) return;
      const std::string owner = "w" + std::to_string(w);
      for (int round = 0; round < kShops; ++round) {
        const auto claimed = own.ClaimDueShops(Claim(owner, 3));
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
