// The item history on either store: what a details refresh and a gone mark leave, that the history
// row and the item's details are written together or not at all, and the trends and the ranking
// read from it.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "store/item_history_store.h"
#include "store/item_store.h"
#include "store/item_trends_store.h"
#include "store/store.h"

namespace qinghe {
namespace {

constexpr const char* kDay1 = "2024-03-10 09:00:00";
constexpr const char* kDay2 = "2024-03-11 09:00:00";
constexpr const char* kDay3 = "2024-03-12 09:00:00";

struct Reading {
  const char* time;
  const char* sales;
  const char* reviews;
  const char* favs;
};

class HistoryTest : public testing::EngineTest {
 protected:
  void AddItem(const std::string& id, const std::string& shop_id,
               const std::vector<Reading>& readings = {}) {
    ASSERT_TRUE(InsertNewItem(db_, id, "//p/" + id, "店" + shop_id, shop_id, "标题" + id,
                              "2024-03-01 08:00:00", "9.9", "2024-03-01 08:00:00"));
    for (const Reading& r : readings) {
      ASSERT_TRUE(db_.StoreItemDetails(id, "9.9", r.sales, r.reviews, r.favs, r.time));
    }
  }

  // Every reading of the item as "time|price|sales text|sales|reviews|favs|gone", "-" for none.
  std::vector<std::string> HistoryOf(const std::string& id) {
    const auto text = [](const auto& number) {
      if (!number) return std::string("-");
      std::ostringstream out;
      out << *number;
      return out.str();
    };
    std::vector<std::string> rows;
    for (const ItemReading& r : db_.ItemHistory(id)) {
      EXPECT_EQ(r.item_id, id);
      rows.push_back(r.time + "|" + r.price_text + "|" + r.sales_text + "|" + text(r.sales) + "|" +
                     text(r.reviews) + "|" + text(r.favs) + "|" + (r.gone ? "1" : "0"));
    }
    return rows;
  }

  // Makes every insert into (`is_update` false) or update of `table` fail, as a full disk or a
  // broken connection would, until RefuseNoMore.
  void RefuseWrites(const std::string& table, bool is_update) {
    const std::string event = is_update ? "UPDATE" : "INSERT";
    if (GetParam() == testing::Engine::kSqlite) {
      ASSERT_TRUE(db_.LocalFile()->Db().Execute("CREATE TRIGGER refuse BEFORE " + event + " ON " +
                                                table +
                                                " BEGIN SELECT RAISE(ABORT, 'refused'); END"));
      return;
    }
    auto connection = PgConnection::Connect(location_);
    ASSERT_TRUE(connection);
    ASSERT_TRUE(connection
                    ->Run("CREATE OR REPLACE FUNCTION refuse() RETURNS trigger AS "
                          "$$BEGIN RAISE EXCEPTION 'refused'; END$$ LANGUAGE plpgsql")
                    .Ok());
    ASSERT_TRUE(connection
                    ->Run("CREATE TRIGGER refuse BEFORE " + event + " ON " + table +
                          " FOR EACH ROW EXECUTE FUNCTION refuse()")
                    .Ok());
  }
  void RefuseNoMore(const std::string& table) {
    if (GetParam() == testing::Engine::kSqlite) {
      ASSERT_TRUE(db_.LocalFile()->Db().Execute("DROP TRIGGER refuse"));
      return;
    }
    auto connection = PgConnection::Connect(location_);
    ASSERT_TRUE(connection);
    ASSERT_TRUE(connection->Run("DROP TRIGGER refuse ON " + table).Ok());
  }
};

TEST_P(HistoryTest, OneReadingPerRefreshThatChangedSomething) {
  AddItem("9001", "101");
  ASSERT_TRUE(db_.StoreItemDetails("9001", "15.00", "100+", "12", "345", kDay1));
  // The same values a day later: the item's refresh time moves, the history does not grow.
  ASSERT_TRUE(db_.StoreItemDetails("9001", "15.00", "100+", "12", "345", kDay2));
  EXPECT_EQ(db_.FindItem("9001")->refreshed_at, kDay2);
  // Any one value changing is a reading of its own.
  ASSERT_TRUE(db_.StoreItemDetails("9001", "15.00", "100+", "12", "346", kDay3));
  EXPECT_EQ(HistoryOf("9001"),
            (std::vector<std::string>{"2024-03-10 09:00:00|15.00|100+|100|12|345|0",
                                      "2024-03-12 09:00:00|15.00|100+|100|12|346|0"}));
  // A reading at the time of a stored one replaces it.
  ASSERT_TRUE(db_.StoreItemDetails("9001", "14.00", "100+", "12", "346", kDay3));
  EXPECT_EQ(HistoryOf("9001").back(), "2024-03-12 09:00:00|14.00|100+|100|12|346|0");

  EXPECT_FALSE(db_.StoreItemDetails("404", "1", "1", "1", "1", kDay1)) << "not stored";
  EXPECT_TRUE(HistoryOf("404").empty());
}

TEST_P(HistoryTest, CountsAreReadAsTheListReadsThem) {
  AddItem("9001", "101");
  struct Case {
    const char* sales;
    const char* reviews;
    const char* favs;
    const char* stored;  // sales|reviews|favs
  };
  const Case cases[] = {
      {"1.2万+", "3", "0", "12000|3|0"},
      {"3亿", "１２", "7千", "3e+08|12|7"},
      {"", "", "", "-|-|-"},
      {"暂无", "很多", "1,024", "-|-|1"},
      {"2.5", "0", "1", "2.5|0|1"},
  };
  int day = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sales);
    const std::string time = "2024-03-" + std::to_string(day++) + " 09:00:00";
    ASSERT_TRUE(db_.StoreItemDetails("9001", "9.9", c.sales, c.reviews, c.favs, time));
    EXPECT_EQ(HistoryOf("9001").back(), time + "|9.9|" + c.sales + "|" + c.stored + "|0");
  }
}

TEST_P(HistoryTest, AGoneItemEndsWithOneGoneReadingCarryingItsLastValues) {
  AddItem("9001", "101");
  ASSERT_TRUE(db_.StoreItemDetails("9001", "15.00", "100+", "12", "345", kDay1));
  ASSERT_TRUE(db_.MarkItemGone("9001", "已下架", kDay2));
  ASSERT_TRUE(db_.MarkItemGone("9001", "已下架", kDay3));
  EXPECT_TRUE(db_.IsItemGone("9001"));
  EXPECT_EQ(HistoryOf("9001"),
            (std::vector<std::string>{"2024-03-10 09:00:00|15.00|100+|100|12|345|0",
                                      "2024-03-11 09:00:00|15.00|100+|100|12|345|1"}));

  // Gone before its first details refresh: one gone reading with the stored details' values.
  AddItem("9002", "101");
  ASSERT_TRUE(db_.MarkItemGone("9002", "宝贝不存在", kDay2));
  EXPECT_EQ(HistoryOf("9002"), std::vector<std::string>{"2024-03-11 09:00:00|||-|-|-|1"});
}

TEST_P(HistoryTest, DetailsAndTheirReadingAreWrittenTogetherOrNotAtAll) {
  AddItem("9001", "101");
  ASSERT_TRUE(db_.StoreItemDetails("9001", "15.00", "100+", "12", "345", kDay1));

  // The history refuses every new row: the refresh and the gone mark fail as a whole.
  RefuseWrites("qinghe_item_history", false);
  EXPECT_FALSE(db_.StoreItemDetails("9001", "14.00", "200+", "13", "400", kDay2));
  EXPECT_FALSE(db_.MarkItemGone("9001", "已下架", kDay2));
  const auto item = db_.FindItem("9001");
  EXPECT_EQ(item->promotion_price, "15.00");
  EXPECT_EQ(item->refreshed_at, kDay1);
  EXPECT_FALSE(db_.IsItemGone("9001"));
  RefuseNoMore("qinghe_item_history");

  // The item's row refuses the update: no reading either.
  RefuseWrites("dpjk_cp", true);
  EXPECT_FALSE(db_.StoreItemDetails("9001", "14.00", "200+", "13", "400", kDay2));
  EXPECT_EQ(HistoryOf("9001").size(), 1u);
  RefuseNoMore("dpjk_cp");

  // Both writes work again, and later ones are not disturbed by the failed ones.
  EXPECT_TRUE(db_.StoreItemDetails("9001", "14.00", "200+", "13", "400", kDay2));
  EXPECT_EQ(HistoryOf("9001").size(), 2u);
}

TEST_P(HistoryTest, TrendIsTheChangeAgainstTheNewestReadingAtLeastSevenDaysOlder) {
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
  ASSERT_TRUE(db_.MarkItemGone("gone", "已下架", "2024-03-05 10:00:00"));
  // A count the details stopped giving: no change for that count only.
  AddItem("nofav", "1",
          {{"2024-03-01 09:00:00", "10", "1", "5"}, {"2024-03-09 09:00:00", "20", "2", ""}});
  AddItem("never", "1");

  const std::vector<std::string> ids = {"week", "young", "gone", "nofav", "never", "unknown"};
  const auto trends = db_.ItemTrends(ids);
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

TEST_P(HistoryTest, NewItemsRankByGainPerDaySinceFirstRead) {
  // fast: +300 favourites in 3 days; steady: +700 in 10 days; old: first read before the range.
  AddItem("fast", "1",
          {{"2024-03-05 09:00:00", "10", "1", "100"}, {"2024-03-08 09:00:00", "40", "2", "400"}});
  AddItem("steady", "2",
          {{"2024-03-01 09:00:00", "0", "0", "0"}, {"2024-03-11 09:00:00", "900", "50", "700"}});
  AddItem("old", "1",
          {{"2024-02-01 09:00:00", "0", "0", "0"}, {"2024-03-11 09:00:00", "1", "1", "99999"}});
  // Read once: no gain over a day.
  AddItem("once", "2", {{"2024-03-10 09:00:00", "5", "5", "5"}});
  // Its newest reading is the gone one: ranked by the reading before, on sale.
  AddItem("sold-out", "2",
          {{"2024-03-02 09:00:00", "0", "0", "0"}, {"2024-03-04 09:00:00", "0", "0", "20"}});
  ASSERT_TRUE(db_.MarkItemGone("sold-out", "已下架", "2024-03-11 09:00:00"));

  HotItemQuery query;
  query.first_seen_from = "2024-03-01 00:00:00";
  query.first_seen_to = "2024-03-11 23:59:59";
  const auto ids = [&] {
    std::vector<std::string> out;
    for (const HotItem& item : db_.HotNewItems(query)) out.push_back(item.item_id);
    return out;
  };
  EXPECT_EQ(ids(), (std::vector<std::string>{"fast", "steady", "sold-out", "once"}));
  const std::vector<HotItem> top = db_.HotNewItems(query);
  EXPECT_EQ(top[0].gain, 300);
  EXPECT_EQ(top[0].gain_per_day, 100);
  EXPECT_EQ(top[0].first_seen, "2024-03-05 09:00:00");
  EXPECT_EQ(top[0].last_read, "2024-03-08 09:00:00");
  EXPECT_EQ(top[0].shop_name, "店1");
  EXPECT_EQ(top[0].shop_id, "1");
  EXPECT_EQ(top[0].title, "标题fast");
  EXPECT_EQ(top[0].picture, "http://p/fast");
  EXPECT_EQ(top[0].price_text, "9.9");
  EXPECT_EQ(top[1].gain_per_day, 70);
  EXPECT_EQ(top[2].last_read, "2024-03-04 09:00:00");

  query.metric = GainMetric::kSales;
  EXPECT_EQ(ids(), (std::vector<std::string>{"steady", "fast", "once", "sold-out"}));
  query.metric = GainMetric::kReviews;
  query.shop_ids = {"2", "nobody"};
  EXPECT_EQ(ids(), (std::vector<std::string>{"steady", "once", "sold-out"}));
  query.limit = 1;
  EXPECT_EQ(ids(), (std::vector<std::string>{"steady"}));
  query.shop_ids = {"nobody"};
  EXPECT_TRUE(ids().empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, HistoryTest,
                         ::testing::Values(testing::Engine::kSqlite, testing::Engine::kPostgres),
                         testing::EngineName);

}  // namespace
}  // namespace qinghe
