#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "engine_fixture.h"
#include "store/analysis_store.h"
#include "store/item_store.h"
#include "store/shop_counts.h"
#include "store/store.h"

namespace qinghe {
namespace {

constexpr const char* kNow = "2024-03-10 14:05:09";
constexpr const char* kTenDaysAgo = "2024-02-29 14:05:09";

class RoutinesTest : public testing::EngineTest {
 protected:
  void AddItem(const std::string& itemId, const std::string& shopId, const std::string& time) {
    ASSERT_TRUE(InsertNewItem(db_, itemId, "//img/" + itemId, "店" + shopId, shopId, "标题", time,
                              "9.9", kNow));
  }
};

TEST_P(RoutinesTest, ShopLifecycle) {
  ASSERT_TRUE(db_.InsertShop("青禾小店", "", "1.2万", "101", "//logo", kNow));
  EXPECT_FALSE(db_.InsertShop("青禾小店", "浙江", "0", "101", "", kNow)) << "(name, id) stored";
  ASSERT_TRUE(db_.InsertShop("青禾大店", "浙江", "7", "101", "", kNow)) << "same id, other name";
  ASSERT_TRUE(db_.InsertShop("别家", "上海", "3", "202", "", kNow));

  auto shops = db_.ListShops();
  ASSERT_TRUE(shops.has_value());
  ASSERT_EQ(shops->size(), 3u);
  EXPECT_EQ((*shops)[0], (ShopRecord{"青禾小店", "", "1.2万", "101", "//logo", kNow, "是", ""}));
  EXPECT_EQ((*shops)[2].name, "别家");
  EXPECT_EQ(Select("dpjk_dp", {"sxtime"}, "id='202'"), std::vector<std::string>{"NULL"});

  // Never refreshed: the caller's "ten days ago"; after the stamp, the stamp.
  EXPECT_EQ(db_.ShopRefreshTime("101", kTenDaysAgo), kTenDaysAgo);
  EXPECT_EQ(db_.ShopRefreshTime("nobody", kTenDaysAgo), kTenDaysAgo);
  EXPECT_EQ(db_.MarkShopRefreshed("101", kNow), MarkShopResult::kMarked);
  EXPECT_EQ(db_.MarkShopRefreshed("nobody", kNow), MarkShopResult::kNotWritten);
  EXPECT_EQ(db_.ShopRefreshTime("101", kTenDaysAgo), kNow);

  // The switch and the stamp change only the first shop with that id.
  EXPECT_TRUE(db_.SetShopAutoUpdate("否", "101"));
  EXPECT_FALSE(db_.SetShopAutoUpdate("否", "nobody"));
  EXPECT_EQ(Select("dpjk_dp", {"name", "zdxz", "sxtime"}),
            (std::vector<std::string>{"青禾小店|否|2024-03-10 14:05:09", "青禾大店|是|NULL",
                                      "别家|是|NULL"}));

  // Delete removes every shop with the id, keeps the items, and is true for a missing id.
  AddItem("9001", "101", "2024-03-09 10:00:00");
  EXPECT_TRUE(db_.DeleteShopRecord("101"));
  EXPECT_TRUE(db_.DeleteShopRecord("101"));
  shops = db_.ListShops();
  ASSERT_EQ(shops->size(), 1u);
  EXPECT_EQ((*shops)[0].id, "202");
  EXPECT_TRUE(db_.ItemExists("9001"));
}

TEST_P(RoutinesTest, ItemLifecycle) {
  EXPECT_FALSE(db_.ItemExists("9001"));
  ASSERT_TRUE(InsertNewItem(db_, "9001", "//img.example/a.jpg", "青禾小店", "101", "标题 😀",
                            "2019-05-07 13:20:00", "19.90", kNow));
  EXPECT_TRUE(db_.ItemExists("9001"));
  EXPECT_FALSE(db_.ItemExists("900"));
  // Another run stored it since this one looked: a success, and the stored row stays as it was.
  EXPECT_TRUE(InsertNewItem(db_, "9001", "", "x", "1", "", "", "", kNow));

  auto item = db_.FindItem("9001");
  ASSERT_TRUE(item.has_value());
  EXPECT_EQ(*item,
            (ItemRecord{"9001", "http://img.example/a.jpg", "青禾小店", "101", "标题 😀",
                        "2019-05-07 13:20:00", "2019-05-07", "19.90", kNow, "", "", "", "", ""}));
  EXPECT_EQ(Select("dpjk_cp", {"priceText", "sxtime"}), std::vector<std::string>{"NULL|NULL"});

  EXPECT_EQ(db_.ItemRefreshTime("9001", kTenDaysAgo), kTenDaysAgo);
  EXPECT_EQ(db_.ItemRefreshTime("404", kTenDaysAgo), kTenDaysAgo);
  EXPECT_TRUE(db_.StoreItemDetails("9001", "15.00", "100+", "12", "345", kNow));
  EXPECT_FALSE(db_.StoreItemDetails("404", "1", "1", "1", "1", kNow));
  EXPECT_EQ(db_.ItemRefreshTime("9001", kTenDaysAgo), kNow);
  item = db_.FindItem("9001");
  EXPECT_EQ(item->promotion_price, "15.00");
  EXPECT_EQ(item->sales_text, "100+");
  EXPECT_EQ(item->review_count, "12");
  EXPECT_EQ(item->favourite_count, "345");
  EXPECT_EQ(item->title, "标题 😀") << "columns not written keep their values";
  EXPECT_EQ(Select("dpjk_cp", {"itemId"}), std::vector<std::string>{"9001"});
  EXPECT_FALSE(db_.FindItem("404").has_value());
}

TEST_P(RoutinesTest, SjtimeIsTheDateOfAValidTimeElseEmpty) {
  struct Case {
    const char* time;
    const char* sjtime;
  };
  const Case cases[] = {
      {"2019-05-07 13:20:00", "2019-05-07"}, {"2020-02-29 00:00:00", "2020-02-29"},
      {"2019-05-07", "2019-05-07"},          {"", ""},
      {"2019-02-30 10:00:00", ""},           {"2019-5-7 13:20:00", ""},
      {"2019-05-07T13:20:00", ""},           {"not a date", ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string id = "i" + std::to_string(n++);
    ASSERT_TRUE(InsertNewItem(db_, id, "", "s", "1", "t", c.time, "1", kNow));
    EXPECT_EQ(db_.FindItem(id)->listed_date, c.sjtime) << c.time;
    EXPECT_EQ(db_.FindItem(id)->listed_at, c.time);
    EXPECT_EQ(db_.FindItem(id)->picture_url, "http:");
  }
}

TEST_P(RoutinesTest, CountsUseTheDayWindowsOfEachMode) {
  // Today is 2024-03-01 (the day after a leap day); modes: all, today, yesterday, last 7 days.
  struct Case {
    const char* time;
    bool today, yesterday, week;
  };
  const Case cases[] = {
      {"2024-03-01 00:00:00", true, false, true},   // first second of today: also the week bound
      {"2024-03-01 10:00:00", true, false, false},  // later today: not in the week window
      {"2024-03-01 23:59:59", true, false, false},
      {"2024-02-29 15:30:00", false, true, true},  // yesterday (leap day)
      {"2024-02-29 00:00:00", false, true, true},
      {"2024-02-23 23:59:59", false, false, true},  // last second of the day seven days back
      {"2024-02-23 23:59:58", false, false, false},
      {"2024-02-22 12:00:00", false, false, false},
      {"2024-03-02 00:00:00", false, false, false},  // tomorrow
  };
  int n = 0;
  int today = 0, yesterday = 0, week = 0;
  for (const auto& c : cases) {
    AddItem("c" + std::to_string(n++), "101", c.time);
    today += c.today;
    yesterday += c.yesterday;
    week += c.week;
  }
  AddItem("other-shop", "202", "2024-03-01 09:00:00");

  EXPECT_EQ(CountShopItems(db_, CountWindow::kAll, "101", "2024-03-01"), n);
  EXPECT_EQ(CountShopItems(db_, CountWindow::kToday, "101", "2024-03-01"), today);
  EXPECT_EQ(CountShopItems(db_, CountWindow::kYesterday, "101", "2024-03-01"), yesterday);
  EXPECT_EQ(CountShopItems(db_, CountWindow::kLastSevenDays, "101", "2024-03-01 18:30:00"), week);
  EXPECT_EQ(CountShopItems(db_, CountWindow::kToday, "202", "2024-03-01"), 1);
  EXPECT_EQ(CountShopItems(db_, CountWindow::kAll, "nobody", "2024-03-01"), 0);
  EXPECT_EQ(CountShopItems(db_, CountWindow::kToday, "101", "yesterday"), 0);
  EXPECT_EQ(CountShopItems(db_, CountWindow::kAll, "101", "yesterday"), n)
      << "the whole count is dateless";

  // All four at once give the same numbers.
  const ShopItemCounts all_windows = CountShopItemWindows(db_, "101", "2024-03-01 18:30:00");
  EXPECT_EQ(all_windows.all, n);
  EXPECT_EQ(all_windows.today, today);
  EXPECT_EQ(all_windows.yesterday, yesterday);
  EXPECT_EQ(all_windows.last_seven_days, week);
  const ShopItemCounts no_day = CountShopItemWindows(db_, "101", "yesterday");
  EXPECT_EQ(no_day.all, n);
  EXPECT_EQ(no_day.today + no_day.yesterday + no_day.last_seven_days, 0);
}

// Items found on a first walk of a list without listing times carry only when they were first
// seen: the day windows leave them out, the whole count keeps them.
TEST_P(RoutinesTest, BaselineItemsAreLeftOutOfTheDayWindowsOnly) {
  AddItem("base-1", "101", "2024-03-01 09:00:00");
  AddItem("base-2", "101", "2024-02-29 09:00:00");
  AddItem("news", "101", "2024-03-01 10:00:00");
  AddItem("other", "202", "2024-03-01 11:00:00");
  EXPECT_FALSE(db_.IsBaselineItem("base-1"));
  EXPECT_TRUE(db_.BaselineItemIds().empty());
  ASSERT_TRUE(db_.MarkBaselineItem("base-1", "101", kNow));
  ASSERT_TRUE(db_.MarkBaselineItem("base-2", "101", kNow));
  ASSERT_TRUE(db_.MarkBaselineItem("base-2", "101", "2024-03-11 00:00:00")) << "marked again";

  EXPECT_TRUE(db_.IsBaselineItem("base-1"));
  EXPECT_FALSE(db_.IsBaselineItem("news"));
  EXPECT_EQ(db_.BaselineItemIds(), (std::unordered_set<std::string>{"base-1", "base-2"}));
  EXPECT_EQ(Select("qinghe_item_baseline", {"itemId", "shopId", "time"}, "", "1"),
            (std::vector<std::string>{"base-1|101|2024-03-10 14:05:09",
                                      "base-2|101|2024-03-11 00:00:00"}));

  const ShopItemCounts counts = CountShopItemWindows(db_, "101", "2024-03-01 18:00:00");
  EXPECT_EQ(counts.all, 3);
  EXPECT_EQ(counts.today, 1);
  EXPECT_EQ(counts.yesterday, 0);
  EXPECT_EQ(counts.last_seven_days, 0);
  EXPECT_EQ(CountShopItems(db_, CountWindow::kToday, "101", "2024-03-01"), 1);
  EXPECT_EQ(CountShopItems(db_, CountWindow::kAll, "101", "2024-03-01"), 3);
  EXPECT_EQ(CountShopItems(db_, CountWindow::kToday, "202", "2024-03-01"), 1);
}

// A shop's marketplace shop id and the route of its last walk are kept apart: writing one
// leaves the other as it was. Unknown shops read as empty.
TEST_P(RoutinesTest, ShopRouteFactsAreKeptPerShop) {
  EXPECT_EQ(db_.ShopMarketId("101"), "");
  EXPECT_EQ(db_.ShopListRoute("101"), "");
  ASSERT_TRUE(db_.SetShopMarketId("101", "5001"));
  EXPECT_EQ(db_.ShopListRoute("101"), "");
  ASSERT_TRUE(db_.SetShopListRoute("101", "current"));
  ASSERT_TRUE(db_.SetShopListRoute("202", "spec"));
  EXPECT_EQ(db_.ShopMarketId("101"), "5001");
  EXPECT_EQ(db_.ShopListRoute("101"), "current");
  ASSERT_TRUE(db_.SetShopMarketId("101", "5002"));
  EXPECT_EQ(db_.ShopListRoute("101"), "current");
  EXPECT_EQ(db_.ShopMarketId("101"), "5002");
  EXPECT_EQ(db_.ShopMarketId("202"), "");
  EXPECT_EQ(db_.ShopListRoute("202"), "spec");
  // Ids from answers are text, never SQL.
  const std::string hostile = "1'; DROP TABLE qinghe_shop_route; --";
  ASSERT_TRUE(db_.SetShopMarketId(hostile, "7"));
  EXPECT_EQ(db_.ShopMarketId(hostile), "7");
  EXPECT_EQ(Select("qinghe_shop_route", {"id", "shopId", "list_route"}, "", "1"),
            (std::vector<std::string>{hostile + "|7|NULL", "101|5002|current", "202|NULL|spec"}));
}

TEST_P(RoutinesTest, AnalysisRowsLieInTheRangeInTableOrder) {
  AddItem("late", "101", "2019-12-31 23:59:59");
  AddItem("first", "101", "2019-12-01 00:00:00");
  AddItem("other", "202", "2019-12-15 08:00:00");
  AddItem("before", "101", "2019-11-30 23:59:59");
  AddItem("after", "101", "2020-01-01 00:00:00");
  ASSERT_TRUE(db_.StoreItemDetails("first", "8.8", "", "3", "", kNow));

  auto ids = [](const std::optional<std::vector<ItemRecord>>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows.value()) out.push_back(r.item_id);
    return out;
  };
  const std::vector<std::string> all{"late", "first", "other"};
  EXPECT_EQ(ids(LoadAnalysisRows(db_, "2019-12-01", "2019-12-31", "")), all);
  EXPECT_EQ(ids(LoadAnalysisRows(db_, "2019-12-01 13:00:00", "2019-12-31 01:00:00", "0")), all);
  EXPECT_EQ(ids(LoadAnalysisRows(db_, "2019-12-01", "2019-12-31", " 101 ")),
            (std::vector<std::string>{"late", "first"}));
  EXPECT_TRUE(LoadAnalysisRows(db_, "2019-12-31", "2019-12-01", "").value().empty());
  EXPECT_TRUE(LoadAnalysisRows(db_, "garbage", "2019-12-31", "").value().empty());

  const auto rows = LoadAnalysisRows(db_, "2019-12-01", "2019-12-01", "101").value();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].promotion_price, "8.8");
  EXPECT_EQ(rows[0].review_count, "3");
  EXPECT_EQ(rows[0].picture_url, "http://img/first");

  int seen = 0;
  EXPECT_TRUE(ForEachAnalysisRow(db_, "2019-01-01", "2020-12-31", "",
                                 [&](const ItemRecord&) { return ++seen < 2; }));
  EXPECT_EQ(seen, 2) << "the callback stops the walk";
}

// Ids arrive from server answers; quotes and SQL in them are just text.
TEST_P(RoutinesTest, HostileIdsAreStoredFoundCountedUpdatedAndDeletedLiterally) {
  ASSERT_TRUE(db_.InsertShop("bystander", "", "", "1", "", kNow));
  ASSERT_TRUE(InsertNewItem(db_, "bystander-item", "", "bystander", "1", "", "2024-03-10 09:00:00",
                            "", kNow));
  std::vector<std::string> items{"bystander-item|NULL|NULL"};
  for (const std::string id : {"12'34", "1' OR '1'='1", "1'; DROP TABLE dpjk_cp; --", "\"1\"",
                               "1` OR 1=1", "%_*?", "$1"}) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(db_.InsertShop("shop " + id, "", "", id, "", kNow));
    ASSERT_TRUE(InsertNewItem(db_, id, "", "shop", id, "", "2024-03-10 10:00:00", "", kNow));

    EXPECT_TRUE(db_.ItemExists(id));
    EXPECT_EQ(db_.FindItem(id)->item_id, id);
    EXPECT_EQ(CountShopItems(db_, CountWindow::kAll, id, "2024-03-10"), 1);
    EXPECT_EQ(CountShopItems(db_, CountWindow::kToday, id, "2024-03-10"), 1);
    EXPECT_EQ(LoadAnalysisRows(db_, "2024-03-10", "2024-03-10", id)->size(), 1u);
    EXPECT_TRUE(db_.StoreItemDetails(id, "p", "s", "c", "f", kNow));
    EXPECT_EQ(db_.ItemRefreshTime(id, kTenDaysAgo), kNow);
    EXPECT_TRUE(db_.SetShopAutoUpdate("否", id));
    EXPECT_EQ(db_.MarkShopRefreshed(id, kNow), MarkShopResult::kMarked);
    EXPECT_EQ(db_.ShopRefreshTime(id, kTenDaysAgo), kNow);
    EXPECT_TRUE(db_.DeleteShopRecord(id));

    // Only the hostile id's rows changed.
    items.push_back(id + "|p|2024-03-10 14:05:09");
    EXPECT_EQ(Select("dpjk_dp", {"name", "id", "zdxz", "sxtime"}),
              std::vector<std::string>{"bystander|1|是|NULL"});
    EXPECT_EQ(Select("dpjk_cp", {"itemId", "priceText", "sxtime"}), items);
  }
}

TEST_P(RoutinesTest, WhichEngineAndTheShopSwitch) {
  // Only a file has one (backups, the copy to a server); only a server shares shops by leases.
  EXPECT_TRUE(db_.IsOpen());
  EXPECT_EQ(db_.LocalFile() != nullptr, GetParam() == testing::Engine::kSqlite);
  EXPECT_EQ(db_.SharesShops(), GetParam() == testing::Engine::kPostgres);

  ASSERT_TRUE(db_.InsertShop("青禾小店", "", "1", "101", "", kNow));
  ASSERT_TRUE(db_.InsertShop("青禾大店", "", "1", "101", "", kNow));
  EXPECT_EQ(db_.ShopAutoUpdate("101"), "是");
  ASSERT_TRUE(db_.SetShopAutoUpdate("否", "101"));
  EXPECT_EQ(db_.ShopAutoUpdate("101"), "否") << "the first shop with the id";
  EXPECT_EQ(db_.ShopAutoUpdate("nobody"), std::nullopt);
  std::string error;
  const auto shops = db_.ReadShopList(&error);
  ASSERT_TRUE(shops.has_value()) << error;
  EXPECT_EQ(shops->size(), 2u);
}

TEST_P(RoutinesTest, ItemsDueForDetailsAndStoredTimes) {
  constexpr const char* kDayAgo = "2024-03-09 14:05:09";
  constexpr const char* kWeekAgo = "2024-03-03 14:05:09";
  struct Case {
    const char* id;
    const char* stored_at;     // tjtime
    const char* refreshed_at;  // sxtime; empty: never refreshed
    bool due;
  };
  const Case cases[] = {
      {"never", "2024-01-01 00:00:00", "", true},
      {"new-stale", "2024-03-05 00:00:00", kDayAgo, true},  // stored this week, read a day ago
      {"new-fresh", "2024-03-05 00:00:00", "2024-03-09 14:05:10", false},
      {"old-fresh", "2024-01-01 00:00:00", "2024-03-03 14:05:10", false},
      {"old-stale", "2024-01-01 00:00:00", kWeekAgo, true},
      {"new-at-bound", kWeekAgo, kDayAgo, true},
  };
  std::vector<std::string> due;
  for (const Case& c : cases) {
    ASSERT_TRUE(db_.InsertItem(
        NewItemRecord(c.id, "", "店", "101", "t", "2024-01-01 00:00:00", "1", c.stored_at)));
    if (*c.refreshed_at != '\0') {
      ASSERT_TRUE(db_.StoreItemDetails(c.id, "1", "1", "1", "1", c.refreshed_at));
    }
    if (c.due) due.emplace_back(c.id);
  }
  ASSERT_TRUE(db_.InsertItem(
      NewItemRecord("other-shop", "", "店", "202", "t", "", "1", "2024-01-01 00:00:00")));
  EXPECT_EQ(db_.ItemsDueForDetails("101", kDayAgo, kWeekAgo), due) << "in storing order";

  EXPECT_EQ(db_.ItemStoredTime("new-fresh"), "2024-03-05 00:00:00");
  EXPECT_EQ(db_.ItemStoredTime("nobody"), "");
  const auto stored = db_.ItemsStoredBetween("2024-03-01 00:00:00", kNow);
  ASSERT_TRUE(stored.has_value());
  std::vector<std::string> ids;
  for (const ItemRecord& item : *stored) ids.push_back(item.item_id);
  EXPECT_EQ(ids, (std::vector<std::string>{"new-stale", "new-fresh", "new-at-bound"}));
}

INSTANTIATE_TEST_SUITE_P(Engines, RoutinesTest,
                         ::testing::Values(testing::Engine::kSqlite, testing::Engine::kPostgres),
                         testing::EngineName);

}  // namespace
}  // namespace qinghe
