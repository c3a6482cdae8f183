/*
 * End-to-end checks of the new-arrivals walk against the market simulator. Each test logs in,
 * stores a shop row through Monitor, runs FetchNewArrivals through Walk, then inspects three
 * things: the store, the recorded log lines and notices, and the simulator's request log. Faults
 * added before a walk make the simulator repeat pages, drop items, refuse calls or hold requests.
 * The tests then check how many list and details requests went out and whether the shop's refresh
 * time was stamped. Monitor must run before Walk, because the stamp is read back from the row
 * Monitor inserted.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "base/date_time.h"
#include "market/new_arrivals.h"
#include "market_sim_fixture.h"
#include "store/item_store.h"
#include "store/store.h"
#include "support/wait_until.h"

namespace qinghe::testing {
namespace {

// Adds helpers over the fixture's store db_ that insert a shop, read back what a walk wrote, and
// run the walk for a shop taken from the simulator's data set.
class NewArrivalsTest : public MarketSimTest {
 protected:
  // Stores the shop as the add-shop work would, so the walk can stamp it.
  void Monitor(const nlohmann::json& shop) {
    // No refresh time is passed here, and later tests expect the row's refresh time to read back
    // as an empty string until a walk stamps it.
    ASSERT_TRUE(db_.InsertShop(shop["name"].get<std::string>(), shop["area"].get<std::string>(),
                               shop["totalSold"].get<std::string>(), shop["id"].get<std::string>(),
                               shop["logo"].get<std::string>(), FullTimestamp(DateTime::Now())));
  }
  // Returns refreshed_at for the row with this id. It returns "<missing>" when no row matches or
  // ListShops fails (value_or yields an empty list), so a missing row never equals the empty,
  // unstamped value.
  std::string ShopSxtime(const std::string& id) {
    for (const ShopRecord& s : db_.ListShops().value_or(std::vector<ShopRecord>{})) {
      if (s.id == id) return s.refreshed_at;
    }
    return "<missing>";
  }
  // Counts rows of dpjk_cp whose id column equals the shop id; tests compare this count with the
  // number of items in the shop's data.
  std::int64_t StoredItems(const std::string& shop_id) {
    ResultSet rs = db_.Db().Query("select * from dpjk_cp where id=?", {shop_id});
    rs.First();
    return rs.Count();
  }
  // Each call gets a fresh Context() from the fixture and passes the shop's id and name exactly as
  // the data set lists them.
  MarketStatus Walk(const nlohmann::json& shop) {
    return FetchNewArrivals(Context(), shop["id"].get<std::string>(),
                            shop["name"].get<std::string>());
  }
};

// Covers both 10-digit and 13-digit raw times, using shops of 31 to 120 items. With 30 items a
// page, the walk needs two to four pages. The test checks every stored field, then walks again the
// same day to check that nothing is stored or fetched twice.
TEST_F(NewArrivalsTest, MultiPageWalkStoresEachItemOnceWithTimesAndDetails) {
  Login();
  for (const int digits : {10, 13}) {
    SCOPED_TRACE("time digits " + std::to_string(digits));
    const nlohmann::json* shop = RegularShop([&](const nlohmann::json& s) {
      return s["timeDigits"] == digits && s["items"].size() > 30 && s["items"].size() <= 120;
    });
    ASSERT_NE(shop, nullptr);
    Monitor(*shop);
    // Clearing the simulator log here makes CountRequests below count only this walk's requests,
    // not those of the login.
    ClearSimLog();

    ASSERT_EQ(Walk(*shop), MarketStatus::kOk);

    const std::string shop_id = (*shop)["id"];
    EXPECT_EQ(StoredItems(shop_id), static_cast<std::int64_t>((*shop)["items"].size()));
    for (const auto& item : (*shop)["items"]) {
      const std::string id = item["itemId"];
      const auto stored = db_.FindItem(id);
      ASSERT_TRUE(stored.has_value()) << id;
      // Whatever the digit count of the raw time, the stored listing time must equal the data
      // set's local time text, and the date column must equal its first ten characters.
      EXPECT_EQ(stored->listed_at, item["localTime"]) << id << " time " << item["time"];
      EXPECT_EQ(stored->listed_date, item["localTime"].get<std::string>().substr(0, 10));
      EXPECT_EQ(stored->title, item["title"]);
      EXPECT_EQ(stored->price, item["price"]);
      // itemPic is scheme-relative, so the stored URL is it with "http:" put in front.
      EXPECT_EQ(stored->picture_url, "http:" + item["itemPic"].get<std::string>());
      EXPECT_EQ(stored->shop_name, (*shop)["name"]);
      EXPECT_EQ(stored->seller_id, shop_id);
      EXPECT_EQ(stored->promotion_price, item["priceText"]);
      EXPECT_EQ(stored->sales_text, item["vagueSellCount"]);
      EXPECT_EQ(stored->review_count, item["totalCount"]);
      EXPECT_EQ(stored->favourite_count, item["favcount"]);
      // 19 characters is the length of a full date and time to the second, as written by
      // FullTimestamp.
      EXPECT_EQ(stored->refreshed_at.size(), 19u);
      EXPECT_TRUE(events_.HasLog(id + "宝贝添加成功"));
      EXPECT_TRUE(events_.HasLog(id + "数据更新完毕"));
    }
    EXPECT_EQ(ShopSxtime(shop_id).size(), 19u);
    // The stamp log line is the last one, so the shop is stamped only after every item has been
    // handled.
    EXPECT_TRUE(events_.LogLines().back().ends_with("修改店铺刷新时间成功"))
        << events_.LogLines().back();
    // The first walk sends exactly one details request per item.
    EXPECT_EQ(CountRequests(kDetailsPath), static_cast<int>((*shop)["items"].size()));
    EXPECT_TRUE(events_.Notices().empty());

    // Within a day nothing is stored again and no details are fetched.
    events_.ClearLog();
    ClearSimLog();
    // The second walk still succeeds and keeps the same item count, but sends no details request;
    // each item is logged as existing and needing no update instead of being added.
    ASSERT_EQ(Walk(*shop), MarketStatus::kOk);
    EXPECT_EQ(StoredItems(shop_id), static_cast<std::int64_t>((*shop)["items"].size()));
    EXPECT_EQ(CountRequests(kDetailsPath), 0);
    for (const auto& item : (*shop)["items"]) {
      const std::string id = item["itemId"];
      EXPECT_TRUE(events_.HasLog(id + " 宝贝已存在"));
      EXPECT_TRUE(events_.HasLog(id + " 开始更新宝贝数据"));
      EXPECT_TRUE(events_.HasLog(id + "无需更新"));
      EXPECT_FALSE(events_.HasLog(id + "宝贝添加成功"));
    }
  }
}

// A shop of more than 150 items gives exactly five list requests and 150 stored items (5 pages ×
// 30). Only items the data set places on pages 1 to 5 are found.
TEST_F(NewArrivalsTest, ReadsAtMostFivePages) {
  Login();
  const nlohmann::json& big = SpecialShop("big");
  ASSERT_GT(big["items"].size(), 150u);
  Monitor(big);
  ASSERT_EQ(Walk(big), MarketStatus::kOk);
  EXPECT_EQ(CountRequests(kListPath), 5);
  EXPECT_EQ(StoredItems(big["id"]), 150);
  for (const auto& item : big["items"]) {
    // The equality also requires every item past page 5 to be absent.
    EXPECT_EQ(db_.FindItem(item["itemId"].get<std::string>()).has_value(), item["page"] <= 5);
  }
}

// With the page-repeat fault, the second list answer repeats an earlier page. The walk stops after
// two requests, keeps only the first page's 30 items, still returns kOk and still stamps the shop.
TEST_F(NewArrivalsTest, PageRepeatingAnEarlierPageEndsTheWalk) {
  Login();
  const nlohmann::json* shop = &SpecialShop("big");
  Monitor(*shop);
  AddFault("page-repeat");
  ASSERT_EQ(Walk(*shop), MarketStatus::kOk);
  EXPECT_EQ(CountRequests(kListPath), 2);
  EXPECT_EQ(StoredItems((*shop)["id"]), 30);
  EXPECT_EQ(ShopSxtime((*shop)["id"]).size(), 19u);
}

TEST_F(NewArrivalsTest, PageEndingInALoneFirstItemIsFollowedWithoutLosingItems) {
  Login();
  const nlohmann::json* shop = &SpecialShop("big");
  Monitor(*shop);
  AddFault("no-second-item");
  ASSERT_EQ(Walk(*shop), MarketStatus::kOk);
  // Under this fault each page yields 29 new items, so five pages store at most 145. For example,
  // a shop of 160 items stores min(160, 145) = 145.
  const std::size_t expected = std::min<std::size_t>((*shop)["items"].size(), std::size_t{5} * 29);
  EXPECT_EQ(StoredItems((*shop)["id"]), static_cast<std::int64_t>(expected));
  // The items are read in list order without a gap.
  for (std::size_t k = 0; k < expected; ++k) {
    EXPECT_TRUE(db_.FindItem((*shop)["items"][k]["itemId"].get<std::string>()).has_value()) << k;
  }
}

// Every refusal happens on page 1, before any item is read, so no item is stored, the shop stays
// unstamped and no log line starts with an item id. Only the token and session cases return
// kLoginNeeded and add one login notice; the rest return kFailed with no notice.
TEST_F(NewArrivalsTest, RefusedCallsFailTheWalkByKindAndLeaveTheShopUnstamped) {
  struct Case {
    const char* what;
    const char* fault;
    const char* path;  // the fault's path prefix
    MarketStatus status;
    std::vector<std::string> lines;  // page 1: nothing read yet, so no id in front
    bool login_box;
  };
  const Case cases[] = {
      {"expired token that renewal does not cure",
       "token-expired",
       "",
       MarketStatus::kLoginNeeded,
       {"可能登陆失效", " ret:FAIL_SYS_TOKEN_EXOIRED::令牌过期"},
       true},
      {"session expired",
       "session-expired",
       "",
       MarketStatus::kLoginNeeded,
       {"可能登陆失效", " ret:FAIL_SYS_SESSION_EXPIRED::Session过期"},
       true},
      {"truncated list answer",
       "truncate",
       "/h5/mtop.shop.newarrival.list.get",
       MarketStatus::kFailed,
       {"获取数据失败", " ret:\"SUCCESS::调用成功\""},
       false},
      {"html instead of jsonp", "non-jsonp", "", MarketStatus::kFailed, {"获取数据失败"}, false},
      {"server error page",
       "http500",
       "",
       MarketStatus::kFailed,
       {"获取数据失败（HTTP 500）"},
       false},
  };
  const nlohmann::json* shop =
      RegularShop([](const nlohmann::json& s) { return s["items"].size() > 10; });
  ASSERT_NE(shop, nullptr);
  Monitor(*shop);
  Login();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Faults are cleared per case so each walk meets only its own fault; only the truncate case
    // narrows its fault to the list path.
    ClearFaults();
    events_.ClearLog();
    AddFault(c.fault, c.path);
    // Notices are compared against the count taken before the walk, because only the log is
    // cleared between cases.
    const std::size_t boxes_before = events_.Notices().size();
    EXPECT_EQ(Walk(*shop), c.status);
    EXPECT_EQ(StoredItems((*shop)["id"]), 0);
    // An empty string, not "<missing>": the row exists but was never stamped.
    EXPECT_EQ(ShopSxtime((*shop)["id"]), "");
    EXPECT_EQ(events_.LogLines(), c.lines);
    ASSERT_EQ(events_.Notices().size(), boxes_before + (c.login_box ? 1 : 0));
    if (c.login_box) {
      EXPECT_EQ(events_.Notices().back(), MarketNotice::kLoginNeeded);
    }
  }
}

// Each special shop is walked in full: every title must come back byte for byte, every item must
// carry the shop's id as seller, and the shop must be stamped.
TEST_F(NewArrivalsTest, EmojiTitlesAndAQuoteInTheShopIdSurviveTheWalk) {
  Login();
  for (const char* special : {"emoji-titles", "quote-id"}) {
    SCOPED_TRACE(special);
    const nlohmann::json& shop = SpecialShop(special);
    Monitor(shop);
    ASSERT_EQ(Walk(shop), MarketStatus::kOk);
    EXPECT_EQ(StoredItems(shop["id"]), static_cast<std::int64_t>(shop["items"].size()));
    for (const auto& item : shop["items"]) {
      const auto stored = db_.FindItem(item["itemId"].get<std::string>());
      ASSERT_TRUE(stored.has_value());
      EXPECT_EQ(stored->title, item["title"].get<std::string>());  // byte for byte
      EXPECT_EQ(stored->seller_id, shop["id"].get<std::string>());
    }
    EXPECT_EQ(ShopSxtime(shop["id"]).size(), 19u);
  }
}

// With an empty list the stamp success is the only log line, and the shop is still stamped.
TEST_F(NewArrivalsTest, EmptyListMarksTheShopRefreshed) {
  Login();
  const nlohmann::json& shop = SpecialShop("empty");
  Monitor(shop);
  ASSERT_EQ(Walk(shop), MarketStatus::kOk);
  EXPECT_EQ(StoredItems(shop["id"]), 0);
  EXPECT_EQ(events_.LogLines(), std::vector<std::string>{"修改店铺刷新时间成功"});
  EXPECT_EQ(ShopSxtime(shop["id"]).size(), 19u);
}

// On the empty shop, no item needs a store write, so the stamp meets the closed store. The walk
// returns kFailed with one stamp notice and the stamp-failure log line.
TEST_F(NewArrivalsTest, StoreClosedWhenStampingShowsTheBoxAndFails) {
  Login();
  const nlohmann::json& shop = SpecialShop("empty");
  Monitor(shop);
  db_.Close();
  EXPECT_EQ(Walk(shop), MarketStatus::kFailed);
  EXPECT_EQ(events_.Notices(), std::vector<MarketNotice>{MarketNotice::kShopStampNoTable});
  EXPECT_EQ(events_.LogLines(), std::vector<std::string>{"修改店铺刷新时间失败"});
}

TEST_F(NewArrivalsTest, StopDuringASlowRequestEndsTheWalkSilently) {
  Login();
  const nlohmann::json& shop = SpecialShop("emoji-titles");
  Monitor(shop);
  // Every request is held by the simulator's latency fault, and the context's 60-second timeout is
  // longer than the stopper's 20-second wait, so the walk is expected to end through the stop
  // token.
  ASSERT_TRUE(control().AddFault("latency", 30000));
  std::stop_source stop;
  MarketContext context = Context();
  context.stop = stop.get_token();
  context.timeout_seconds = 60;
  // The stop comes while the slowed request is held by the simulator.
  const std::size_t logged = control().Log().size();
  std::thread stopper([&] {
    WaitUntil([&] { return control().Log().size() > logged; }, std::chrono::seconds(20));
    stop.request_stop();
  });
  // A stopped walk returns kStopped and leaves no log line, notice, stored item or stamp.
  EXPECT_EQ(
      FetchNewArrivals(context, shop["id"].get<std::string>(), shop["name"].get<std::string>()),
      MarketStatus::kStopped);
  // Joining before the checks ensures the stop was requested, and that the thread no longer uses
  // stop and logged, which it captured by reference.
  stopper.join();
  EXPECT_TRUE(events_.LogLines().empty());
  EXPECT_TRUE(events_.Notices().empty());
  EXPECT_EQ(StoredItems(shop["id"]), 0);
  EXPECT_EQ(ShopSxtime(shop["id"]), "");
}

}  // namespace
}  // namespace qinghe::testing
