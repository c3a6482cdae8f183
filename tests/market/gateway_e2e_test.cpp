#include <gtest/gtest.h>

#include <string>

#include "data/json_document.h"
#include "market/item_details.h"
#include "market/mtop_get.h"
#include "market_sim_fixture.h"
#include "store/item_store.h"
#include "web/date_time.h"

namespace qinghe::testing {
namespace {

class GatewayTest : public MarketSimTest {
 protected:
  const nlohmann::json& AnyItem() { return SpecialShop("quote-id")["items"][0]; }
};

TEST_F(GatewayTest, TokenCallSetsTheTokenAndSignedCallsAreAccepted) {
  Login();
  EXPECT_NE(session_.SessionCookies().find("_m_h5_tk="), std::string::npos);
  const std::string id = AnyItem()["itemId"];
  const MtopGetResult answer = MtopGet(Context(), kItemDetailsCall, ItemDetailsData(id), id);
  ASSERT_TRUE(answer.ok);
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse(answer.json));
  EXPECT_EQ(doc.GetText("ret[0]"), "SUCCESS::调用成功");
  EXPECT_EQ(doc.GetText("data.item.favcount"), AnyItem()["favcount"]);
  EXPECT_TRUE(log_.Lines().empty());
  EXPECT_TRUE(messages_.Shown().empty());
}

TEST_F(GatewayTest, CallWithoutTokenOrWithAWrongOneAsksForALogin) {
  const std::string id = AnyItem()["itemId"];
  // A stored item, so that a wrongly accepted call would show in its row.
  ASSERT_TRUE(InsertNewItem(db_, id, "//p", "n", "s", "t", "2019-05-07 13:20:00", "1",
                            FullTimestamp(DateTime::Now())));
  for (const char* token : {"", "0123456789abcdef0123456789abcdef"}) {
    SCOPED_TRACE(token);
    log_.Clear();
    session_.SetMtopToken(token);
    EXPECT_EQ(UpdateItemDetails(Context(), id), 0);
    EXPECT_EQ(log_.Lines(), std::vector<std::string>{id + "可能登陆失效"});
    EXPECT_EQ(messages_.Shown().back(), (ShownMessage{"请登陆淘宝账号", MessageKind::kOk}));
    EXPECT_EQ(FindItem(db_, id)->sxtime, "");
  }
  EXPECT_EQ(messages_.Shown().size(), 2u);
}

TEST_F(GatewayTest, TokenCallWithoutTokenCookieGivesAnEmptyToken) {
  AddFault("no-token-cookie");
  session_.SetMtopToken("stale");
  EXPECT_EQ(FetchMtopToken(session_, Endpoints::WithMarketBase(Base()), {}, 10), "");
  EXPECT_EQ(session_.MtopToken(), "");
}

TEST_F(GatewayTest, DetailsAreFetchedOnlyWhenADayOld) {
  Login();
  const nlohmann::json& item = AnyItem();
  const std::string id = item["itemId"];
  ASSERT_TRUE(InsertNewItem(db_, id, "//p", "n", "s", "t", "2019-05-07 13:20:00", "1",
                            FullTimestamp(DateTime::Now())));
  // Never refreshed: fetched at once.
  ASSERT_EQ(UpdateItemDetails(Context(), id), 1);
  EXPECT_EQ(FindItem(db_, id)->priceText, item["priceText"]);

  // Two hours old: not fetched.
  const std::string two_hours_ago = FullTimestamp(DateTime::Now().AddDays(-2.0 / 24));
  ASSERT_TRUE(StoreItemDetails(db_, id, "old", "old", "old", "old", two_hours_ago));
  ClearSimLog();
  log_.Clear();
  EXPECT_EQ(UpdateItemDetails(Context(), id), 1);
  EXPECT_EQ(log_.Lines(), std::vector<std::string>{id + "无需更新"});
  EXPECT_EQ(CountRequests("/h5/mtop.taobao.detail.getdetail/6.0/"), 0);

  // 25 hours old: fetched again.
  ASSERT_TRUE(StoreItemDetails(db_, id, "old", "old", "old", "old",
                               FullTimestamp(DateTime::Now().AddDays(-25.0 / 24))));
  EXPECT_EQ(UpdateItemDetails(Context(), id), 1);
  const auto stored = FindItem(db_, id);
  EXPECT_EQ(stored->priceText, item["priceText"]);
  EXPECT_EQ(stored->vagueSellCount, item["vagueSellCount"]);
  EXPECT_EQ(stored->totalCount, item["totalCount"]);
  EXPECT_EQ(stored->favcount, item["favcount"]);
}

TEST_F(GatewayTest, ItemNotStoredIsFetchedButNotWritten) {
  Login();
  const std::string id = AnyItem()["itemId"];
  EXPECT_EQ(UpdateItemDetails(Context(), id), 0);
  EXPECT_EQ(CountRequests("/h5/mtop.taobao.detail.getdetail/6.0/"), 1);
  EXPECT_FALSE(FindItem(db_, id).has_value());
  EXPECT_TRUE(log_.Lines().empty());
}

}  // namespace
}  // namespace qinghe::testing
