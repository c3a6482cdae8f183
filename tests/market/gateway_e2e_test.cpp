/*
 * End-to-end tests of the signed-call gateway client against the market simulator. They cover the
 * token call and signed calls, where the login cookie may travel over plain http, renewing a
 * refused token, a redirect to the check page, and when item details are fetched and stored. Each
 * test starts from the fixture's fresh store, session and event recorder, and may log in or add
 * simulator faults. It then checks the call's status, the simulator's request log counted by path,
 * the recorder's log lines and notices, and the stored item row.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/date_time.h"
#include "data/json_document.h"
#include "market/item_details.h"
#include "market/mtop_get.h"
#include "market/shop_search.h"
#include "market_sim_fixture.h"
#include "store/item_store.h"

namespace qinghe::testing {
namespace {

class GatewayTest : public MarketSimTest {
 protected:
  // Returns a reference into the suite-wide dataset, so it stays valid for the whole test; the
  // first item of that marked shop serves wherever a test needs one existing item id.
  const nlohmann::json& AnyItem() { return SpecialShop("quote-id")["items"][0]; }
};

TEST_F(GatewayTest, TokenCallSetsTheTokenAndSignedCallsAreAccepted) {
  // Login runs the token call, which must leave the token cookie in the session for the check
  // below to pass.
  Login();
  EXPECT_NE(session_.SessionCookies().find("_m_h5_tk="), std::string::npos);
  const std::string id = AnyItem()["itemId"];
  const MtopResult answer = MtopGet(Context(), kItemDetailsCall, ItemDetailsData(id), id);
  ASSERT_TRUE(answer.ok());
  // ret[0] is the first entry of the gateway's ret array; a success text there shows the simulator
  // accepted the signature made with the stored token.
  EXPECT_EQ(answer.answer.GetText("ret[0]"), "SUCCESS::调用成功");
  // Comparing with the dataset's favcount shows the answer is the requested item's, not just any
  // success.
  EXPECT_EQ(answer.answer.GetText("data.item.favcount"), AnyItem()["favcount"]);
  // A clean call writes no log line and raises no notice.
  EXPECT_TRUE(events_.LogLines().empty());
  EXPECT_TRUE(events_.Notices().empty());
}

TEST_F(GatewayTest, TheLoginGoesInClearTextOnlyToALoopbackName) {
  // The same simulator reached as 127.0.0.1 and as the IPv4-mapped [::ffff:127.0.0.1], which is
  // no loopback name: over plain http only the first gets the login, on every kind of request.
  const std::string port = Base().substr(Base().rfind(':') + 1);
  const std::string id = AnyItem()["itemId"];
  // carries says whether the login cookie is expected on the requests sent to that origin.
  for (const auto& [origin, carries] :
       {std::pair{Base(), true}, std::pair{"http://[::ffff:127.0.0.1]:" + port, false}}) {
    SCOPED_TRACE(origin);
    // The login cookie is set again for each origin so the second pass does not depend on what the
    // first did to the session.
    session_.Set("cookie2=secret-login", "");
    MarketContext context = Context();
    context.endpoints = Endpoints::WithMarketBase(origin);
    // Clearing the simulator log per origin limits the counts below to this origin's requests.
    ClearSimLog();
    FetchMtopToken(session_, context.endpoints, {}, 10);
    MtopGet(context, kItemDetailsCall, ItemDetailsData(id), id);
    // A name that matches no shop; only the request being sent matters, not its result.
    AddShopByName(context, "不存在的店");
    int requests = 0;
    int with_login = 0;
    for (const auto& entry : control().Log()) {
      ++requests;
      // Each log entry is dumped whole, so the secret is found wherever it appears in the request,
      // header or url.
      with_login += entry.dump().find("secret-login") != std::string::npos;
    }
    ASSERT_GE(requests, 3) << "the token call, the signed call and the search all arrived";
    // All or nothing: every request to the loopback name carries the login, none to the mapped
    // address does.
    EXPECT_EQ(with_login, carries ? requests : 0);
  }
}

TEST_F(GatewayTest, ACallWithoutTokenTakesTheOneItsRefusalSets) {
  const std::string id = AnyItem()["itemId"];
  // The row must exist first: for an unstored id the update fetches but returns kFailed, as the
  // last test shows.
  ASSERT_TRUE(InsertNewItem(db_, id, "//p", "n", "s", "t", "2019-05-07 13:20:00", "1",
                            FullTimestamp(DateTime::Now())));
  // No login at all: the gateway refuses the empty token and sets a fresh one in that answer,
  // which the call takes, signs with and resends.
  EXPECT_EQ(UpdateItemDetails(Context(), id), MarketStatus::kOk);
  // Exactly two, so the resend signed with the new token succeeded at its first try.
  EXPECT_EQ(CountRequests("/h5/mtop.taobao.detail.getdetail/6.0/"), 2);
  EXPECT_FALSE(session_.MtopToken().empty());
  // The stored promotion price equals the dataset's priceText, so the resent call's answer was
  // written.
  EXPECT_EQ(db_.FindItem(id)->promotion_price, AnyItem()["priceText"]);
  EXPECT_TRUE(events_.Notices().empty());
}

TEST_F(GatewayTest, ATokenRefusalThatRenewalDoesNotCureAsksForALogin) {
  const std::string id = AnyItem()["itemId"];
  // A stored item, so that a wrongly accepted call would show in its row.
  ASSERT_TRUE(InsertNewItem(db_, id, "//p", "n", "s", "t", "2019-05-07 13:20:00", "1",
                            FullTimestamp(DateTime::Now())));
  Login();
  // Both token refusals are expected to end the same way after renewal fails.
  for (const char* fault : {"token-empty", "token-expired"}) {
    SCOPED_TRACE(fault);
    // Faults are cleared per case so the previous case's fault does not stack with this one.
    ClearFaults();
    AddFault(fault);
    ClearSimLog();
    events_.ClearLog();
    // Notices are compared against their count before the call rather than cleared, so exactly one
    // new notice is required.
    const std::size_t boxes = events_.Notices().size();
    EXPECT_EQ(UpdateItemDetails(Context(), id), MarketStatus::kLoginNeeded);
    // The first call and two renewals, each with the token the refusal before it set.
    EXPECT_EQ(CountRequests("/h5/mtop.taobao.detail.getdetail/6.0/"), 3);
    // Two lines, both starting with the item id: the fixed login line first, then the ret code the
    // gateway sent.
    ASSERT_EQ(events_.LogLines().size(), 2u);
    EXPECT_EQ(events_.LogLines()[0], id + "可能登陆失效");
    EXPECT_TRUE(events_.LogLines()[1].starts_with(id + " ret:FAIL_SYS_TOKEN_"))
        << events_.LogLines()[1];
    ASSERT_EQ(events_.Notices().size(), boxes + 1);
    EXPECT_EQ(events_.Notices().back(), MarketNotice::kLoginNeeded);
    // refreshed_at stays empty, so no refused answer reached the row.
    EXPECT_EQ(db_.FindItem(id)->refreshed_at, "");
  }
}

TEST_F(GatewayTest, ARedirectToTheCheckPageIsAVerificationAndKeepsEveryHopsCookies) {
  Login();
  const std::string id = AnyItem()["itemId"];
  // With this fault the signed call is redirected to the simulator's check page, and the hop sets
  // a cookie of its own.
  AddFault("punish-redirect");
  const MtopResult answer = MtopGet(Context(), kItemDetailsCall, ItemDetailsData(id), id);
  EXPECT_EQ(answer.status, MarketStatus::kVerificationNeeded);
  // The cookie the redirect hop set is in the session.
  EXPECT_NE(session_.SessionCookies().find("tfstk="), std::string::npos)
      << session_.SessionCookies();
  // A single line that names the check and holds its full address on the simulator's base.
  ASSERT_EQ(events_.LogLines().size(), 1u);
  EXPECT_NE(events_.LogLines()[0].find("验证"), std::string::npos);
  EXPECT_NE(events_.LogLines()[0].find(Base() + "/_____tmd_____/punish?x5secdata="),
            std::string::npos)
      << events_.LogLines()[0];
  // Unlike the login case, a verification raises no notice here.
  EXPECT_TRUE(events_.Notices().empty());
  // One call, not resent.
  EXPECT_EQ(CountRequests("/h5/mtop.taobao.detail.getdetail/6.0/"), 1);
}

TEST_F(GatewayTest, TokenCallWithoutTokenCookieGivesAnEmptyToken) {
  // With this fault the token call's answer sets no token cookie.
  AddFault("no-token-cookie");
  session_.SetMtopToken("stale");
  // An empty token is returned and also replaces the stale one in the session rather than leaving
  // it there.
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
  ASSERT_EQ(UpdateItemDetails(Context(), id), MarketStatus::kOk);
  EXPECT_EQ(db_.FindItem(id)->promotion_price, item["priceText"]);

  // Two hours old: not fetched.
  const std::string two_hours_ago = FullTimestamp(DateTime::Now().AddDays(-2.0 / 24));
  // Placeholder details with that refresh time; a fetch would have replaced "old" with dataset
  // values.
  ASSERT_TRUE(db_.StoreItemDetails(id, "old", "old", "old", "old", two_hours_ago));
  ClearSimLog();
  events_.ClearLog();
  EXPECT_EQ(UpdateItemDetails(Context(), id), MarketStatus::kOk);
  // The skip is reported as a single log line holding the id.
  EXPECT_EQ(events_.LogLines(), std::vector<std::string>{id + "无需更新"});
  EXPECT_EQ(CountRequests("/h5/mtop.taobao.detail.getdetail/6.0/"), 0);

  // 25 hours old: fetched again.
  ASSERT_TRUE(db_.StoreItemDetails(id, "old", "old", "old", "old",
                                   FullTimestamp(DateTime::Now().AddDays(-25.0 / 24))));
  // Past a day the call is sent and all four detail fields replace the placeholders.
  EXPECT_EQ(UpdateItemDetails(Context(), id), MarketStatus::kOk);
  const auto stored = db_.FindItem(id);
  EXPECT_EQ(stored->promotion_price, item["priceText"]);
  EXPECT_EQ(stored->sales_text, item["vagueSellCount"]);
  EXPECT_EQ(stored->review_count, item["totalCount"]);
  EXPECT_EQ(stored->favourite_count, item["favcount"]);
}

TEST_F(GatewayTest, ItemNotStoredIsFetchedButNotWritten) {
  Login();
  const std::string id = AnyItem()["itemId"];
  // The call goes out once, but with no row to update the result is kFailed.
  EXPECT_EQ(UpdateItemDetails(Context(), id), MarketStatus::kFailed);
  EXPECT_EQ(CountRequests("/h5/mtop.taobao.detail.getdetail/6.0/"), 1);
  EXPECT_FALSE(db_.FindItem(id).has_value());
  // This failure writes no log line.
  EXPECT_TRUE(events_.LogLines().empty());
}

}  // namespace
}  // namespace qinghe::testing
