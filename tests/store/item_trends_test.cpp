// Trends over the item history: the seven-day change per item and the ranking of new items by
// gain per day.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/item_history_store.h"
#include "store/item_state_store.h"
#include "store/item_store.h"
#include "store/item_trends_store.h"
#include "store_fixture.h"

namespace qinghe {
namespace {

struct Reading {
  const char* time;
  const char* sales;
  const char* reviews;
  const char* favs;
};

class ItemTrendsTest : public testing::StoreTest {
 protected:
  void AddItem(const std::string& id, const std::string& shop_id,
               const std::vector<Reading>& readings) {
    ASSERT_TRUE(InsertNewItem(db_, id, "//p/" + id, "店" + shop_id, shop_id, "标题" + id,
                              "2024-03-01 08:00:00", "9.9", "2024-03-01 08:00:00"));
    for (const Reading& r : readings) {
      ASSERT_TRUE(StoreItemDetails(db_, id, "9.9", r.sales, r.reviews, r.favs, r.time));
    }
  }
};

TEST_F(ItemTrendsTest, ChangeAgainstTheNewestReadingAtLeastSevenDaysOlder) {
  // The readings at 03-01 and 03-02 are both 7 days or more before 03-09 09:00; the newer one
  // (03-02 09:00, exactly seven days) counts. 03-03 is too recent.
  AddItem("week", "1",
          {{"2024-03-01 09:00:00", "100", "10", "1000"},
           {"2024-03-02 09:00:00", "150", "12", "1100"},
           {"2024-03-03 09:00:00", "200", "15", "1300"},
           {"2024-03-09 09:00:00", "1.2万+", "40", "2000"}});
  // Six days and 23 hours of history: no reading old enough.
  AddItem("young", "1",
          {{"2024-03-02 09:00:01", "1", "1", "1"}, {"2024-03-09 09:00:00", "9", "9", "9"}});
  // Gone off the shelf: its last reading is the gone one, carrying the last values.
  AddItem(
      "gone", "1",
      {{"2024-02-20 09:00:00", "500", "50", "300"}, {"2024-02-28 09:00:00", "800", "70", "250"}});
  ASSERT_TRUE(MarkItemGone(db_, "gone", "已下架", "2024-03-05 10:00:00"));
  // A count the details stopped giving: no change for that count only.
  AddItem("nofav", "1",
          {{"2024-03-01 09:00:00", "10", "1", "5"}, {"2024-03-09 09:00:00", "20", "2", ""}});
  AddItem("never", "1", {});

  const std::vector<std::string> ids = {"week", "young", "gone", "nofav", "never", "unknown"};
  const auto trends = ItemTrends(db_, ids);
  struct Expected {
    const char* id;
    std::optional<ItemTrend> trend;
  };
  const Expected expected[] = {
      {"week", ItemTrend{11850.0, 900.0, 28.0}},
      {"young", std::nullopt},
      {"gone", ItemTrend{300.0, -50.0, 20.0}},  // 03-05 10:00 against 02-20: 02-28 is too recent
      {"nofav", ItemTrend{10.0, std::nullopt, 1.0}},
      {"never", std::nullopt},
      {"unknown", std::nullopt},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.id);
    const auto it = trends.find(e.id);
    ASSERT_EQ(it != trends.end(), e.trend.has_value());
    if (e.trend) {
      EXPECT_EQ(it->second, *e.trend);
    }
  }
}

TEST_F(ItemTrendsTest, NewItemsRankByGainPerDaySinceFirstRead) {
  // fast: +300 favourites in 3 days; steady: +700 in 10 days; old: first read before the range.
  AddItem("fast", "1",
          {{"2024-03-05 09:00:00", "10", "1", "100"}, {"2024-03-08 09:00:00", "40", "2", "400"}});
  AddItem("steady", "2",
          {{"2024-03-01 09:00:00", "0", "0", "0"}, {"2024-03-11 09:00:00", "900", "50", "700"}});
  AddItem("old", "1",
          {{"2024-02-01 09:00:00", "0", "0", "0"}, {"2024-03-11 09:00:00", "1", "1", "99999"}});
  // Read once: no gain over a day.
  AddItem("once", "2", {{"2024-03-10 09:00:00", "5", "5", "5"}});

  HotItemQuery query;
  query.first_seen_from = "2024-03-01 00:00:00";
  query.first_seen_to = "2024-03-11 23:59:59";
  const auto ids = [&] {
    std::vector<std::string> out;
    for (const HotItem& item : HotNewItems(db_, query)) out.push_back(item.item_id);
    return out;
  };
  EXPECT_EQ(ids(), (std::vector<std::string>{"fast", "steady", "once"}));
  const std::vector<HotItem> top = HotNewItems(db_, query);
  EXPECT_EQ(top[0].gain, 300);
  EXPECT_EQ(top[0].gain_per_day, 100);
  EXPECT_EQ(top[0].first_seen, "2024-03-05 09:00:00");
  EXPECT_EQ(top[0].shop_name, "店1");
  EXPECT_EQ(top[0].title, "标题fast");
  EXPECT_EQ(top[1].gain_per_day, 70);

  query.metric = GainMetric::kSales;
  EXPECT_EQ(ids(), (std::vector<std::string>{"steady", "fast", "once"}));
  query.metric = GainMetric::kReviews;
  query.shop_ids = {"2"};
  EXPECT_EQ(ids(), (std::vector<std::string>{"steady", "once"}));
  query.limit = 1;
  EXPECT_EQ(ids(), (std::vector<std::string>{"steady"}));
  query.shop_ids = {"nobody"};
  EXPECT_TRUE(ids().empty());
}

}  // namespace
}  // namespace qinghe
