// How the client behaves towards the gateway over a whole walk, against the simulator: a
// security check waited out at the verification gate and the walk resumed from the refused
// call; one browser identity on every request; the lighter walk's request counts beside the
// full walk's.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "base/date_time.h"
#include "market/new_arrivals.h"
#include "market/verification_gate.h"
#include "market_sim_fixture.h"
#include "store/item_store.h"
#include "store/store.h"
#include "web/browser_identity.h"
#include "web/http_object_request.h"

namespace qinghe::testing {
namespace {

// A user at the verification window: fetches the check's pass page as a browser would (with
// `user_agent`) and hands the cookies it got to the session, or gives up.
class ScriptedGate : public VerificationGate {
 public:
  ScriptedGate(Session& session, std::string pass_url, bool passes, std::string user_agent)
      : session_(session),
        pass_url_(std::move(pass_url)),
        passes_(passes),
        user_agent_(std::move(user_agent)) {}

  bool AwaitPassed(std::string_view address, bool /*unattended*/,
                   const std::stop_token& /*stop*/) override {
    addresses.emplace_back(address);
    if (!passes_) return false;
    HttpObjectParams params;
    params.url = pass_url_;
    params.user_agent = user_agent_;
    params.timeout_seconds = 10;
    const HttpObjectResult answer = HttpObjectRequest(params);
    session_.MergeReceivedCookies(answer.received_cookies);
    return answer.status == 200;
  }

  std::vector<std::string> addresses;

 private:
  Session& session_;
  std::string pass_url_;
  bool passes_;
  std::string user_agent_;
};

class GatewayMannersTest : public MarketSimTest {
 protected:
  void Monitor(const nlohmann::json& shop) {
    ASSERT_TRUE(db_.InsertShop(shop["name"].get<std::string>(), shop["area"].get<std::string>(),
                               shop["totalSold"].get<std::string>(), shop["id"].get<std::string>(),
                               shop["logo"].get<std::string>(), FullTimestamp(DateTime::Now())));
  }
  // An empty store monitoring `shop`, a fresh login and no faults.
  void StartOver(const nlohmann::json& shop) {
    Exec("DELETE FROM dpjk_cp");
    Exec("DELETE FROM dpjk_dp");
    Monitor(shop);
    Login();
    ClearFaults();
  }
  MarketStatus Walk(const nlohmann::json& shop, const MarketContext& context) {
    return FetchNewArrivals(context, shop["id"].get<std::string>(),
                            shop["name"].get<std::string>());
  }
  // A shop whose list takes more than one page.
  static const nlohmann::json& MultiPageShop() {
    const nlohmann::json* shop = RegularShop(
        [](const nlohmann::json& s) { return s["items"].size() > 40 && s["items"].size() <= 120; });
    EXPECT_NE(shop, nullptr);
    return shop != nullptr ? *shop : dataset()["shops"][0];
  }
  std::int64_t Scalar(const std::string& sql, std::initializer_list<std::string_view> values) {
    ResultSet rows = db_.Db().Query(sql, values);
    return rows.Next() ? std::stoll(rows.ReadText(1)) : -1;
  }
  void Exec(const std::string& sql) {
    ResultSet rows = db_.Db().Query(sql);
    while (rows.Next()) {
    }
  }
  std::string LogText() const {
    std::string text;
    for (const std::string& line : events_.LogLines()) text += line + "\n";
    return text;
  }
  // Every item of the shop stored once, with details.
  void ExpectComplete(const nlohmann::json& shop) {
    const std::string id = shop["id"];
    const auto items = static_cast<std::int64_t>(shop["items"].size());
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM dpjk_cp WHERE id=?", {id}), items);
    EXPECT_EQ(Scalar("SELECT COUNT(DISTINCT itemId) FROM dpjk_cp WHERE id=?", {id}), items);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM dpjk_cp WHERE id=? AND priceText IS NOT NULL", {id}),
              items);
  }
};

TEST_F(GatewayMannersTest, ACheckPassedAtTheGateResumesTheWalkFromTheRefusedCall) {
  for (const char* style : {"challenge", "rgv587", "punish-redirect"}) {
    SCOPED_TRACE(style);
    const nlohmann::json& shop = MultiPageShop();
    StartOver(shop);
    ASSERT_TRUE(control().AddFault(style, std::nullopt, "", 1, 5));
    ScriptedGate gate(session_, Base() + "/punish/pass", true, BrowserUserAgent());
    MarketContext context = Context();
    context.verification = &gate;
    context.calm = std::make_shared<GatewayCalm>();

    ASSERT_EQ(Walk(shop, context), MarketStatus::kOk) << LogText();
    ASSERT_EQ(gate.addresses.size(), 1u);
    EXPECT_NE(gate.addresses[0].find("/punish"), std::string::npos) << gate.addresses[0];
    ExpectComplete(shop);
    EXPECT_TRUE(events_.HasLog("安全验证已通过，继续获取")) << LogText();
    // The check asks the next shop to wait for a back-off.
    EXPECT_TRUE(context.calm->TakeRefusal());
  }
}

TEST_F(GatewayMannersTest, ACheckNotPassedEndsTheWalkWithoutAnotherCall) {
  struct Case {
    const char* name;
    bool passes;
    std::string user_agent;  // of the browser that passes
    std::size_t gate_calls;
    int signed_calls;  // 3 answered before the check, the refused one, one resend per pass
  };
  const Case cases[] = {
      // The window closed without passing.
      {"closed", false, BrowserUserAgent(), 1, 4},
      // Passed in a browser that says it is another one: the gateway holds the check against
      // the program's calls, which the gate meets twice before giving up.
      {"other browser", true, "Mozilla/5.0 (X11; Linux x86_64) Other/1.0", kMaxVerifications,
       4 + kMaxVerifications},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const nlohmann::json& shop = MultiPageShop();
    StartOver(shop);
    ASSERT_TRUE(control().AddFault("challenge-ua"));
    ASSERT_TRUE(control().AddFault("challenge", std::nullopt, "", 1, 3));
    ScriptedGate gate(session_, Base() + "/punish/pass", c.passes, c.user_agent);
    MarketContext context = Context();
    context.verification = &gate;

    ClearSimLog();
    EXPECT_EQ(Walk(shop, context), MarketStatus::kVerificationNeeded);
    EXPECT_EQ(gate.addresses.size(), c.gate_calls);
    // The refused call is resent once per pass, and nothing is sent after the last refusal.
    int signed_calls = 0;
    for (const auto& entry : control().Log()) {
      signed_calls += entry["kind"] == "list" || entry["kind"] == "details";
    }
    EXPECT_EQ(signed_calls, c.signed_calls);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM dpjk_dp WHERE sxtime IS NOT NULL", {}), 0);
  }
}

TEST_F(GatewayMannersTest, EveryRequestPresentsOneBrowserAndGatewayCallsAMarketplacePage) {
  const nlohmann::json& shop = MultiPageShop();
  Monitor(shop);
  for (const std::string& user_agent : {std::string(), std::string("QingheTest/1.0 (desk)")}) {
    SCOPED_TRACE(user_agent);
    SetBrowserUserAgent(user_agent);
    Exec("DELETE FROM dpjk_cp");
    ClearSimLog();
    Login();
    MarketContext context = Context();
    context.endpoints.user_agent = BrowserUserAgent();
    ASSERT_EQ(Walk(shop, context), MarketStatus::kOk) << LogText();

    const std::string expected = user_agent.empty() ? std::string(kDesktopUserAgent) : user_agent;
    std::set<std::string> agents;
    int gateway_calls = 0;
    for (const auto& entry : control().Log()) {
      std::string agent = "<none>";
      std::string referer = "<none>";
      for (const auto& header : entry["headers"]) {
        if (header[0] == "User-Agent") agent = header[1];
        if (header[0] == "Referer") referer = header[1];
      }
      agents.insert(agent);
      if (entry["kind"] == "list" || entry["kind"] == "details" || entry["kind"] == "token") {
        ++gateway_calls;
        EXPECT_EQ(referer, kGatewayReferer) << entry["path"];
      }
    }
    EXPECT_GT(gateway_calls, 2);
    EXPECT_EQ(agents, std::set<std::string>{expected});
  }
  SetBrowserUserAgent({});
}

TEST_F(GatewayMannersTest, TheLighterWalkAsksLessAndStoresTheSame) {
  const nlohmann::json& shop = MultiPageShop();
  const std::string shop_id = shop["id"];
  const auto items = static_cast<int>(shop["items"].size());
  Login();

  struct Counts {
    int pages;
    int details;
  };
  // One walk from the state `prepare` leaves; the requests it made.
  const auto walk = [&](bool light, const std::string& prepare) {
    if (!prepare.empty()) Exec(prepare);
    ClearSimLog();
    MarketContext context = Context();
    context.light_walk = light;
    EXPECT_EQ(Walk(shop, context), MarketStatus::kOk) << LogText();
    return Counts{CountRequests(kListPath), CountRequests(kDetailsPath)};
  };

  for (const bool light : {false, true}) {
    SCOPED_TRACE(light ? "lighter walk" : "full walk");
    Exec("DELETE FROM dpjk_cp");
    Exec("DELETE FROM dpjk_dp");
    Monitor(shop);

    // A first run reads every page and every item either way.
    const Counts first = walk(light, "");
    EXPECT_EQ(first.details, items);
    EXPECT_GE(first.pages, 2);
    ExpectComplete(shop);

    // Nothing new, details fresh: the lighter walk reads one page.
    const Counts nothing_new = walk(light, "");
    EXPECT_EQ(nothing_new.pages, light ? 1 : first.pages);
    EXPECT_EQ(nothing_new.details, 0);

    // Three new items (the newest three forgotten): the lighter walk stops at the first page
    // without anything new.
    const std::string forget =
        "DELETE FROM dpjk_cp WHERE itemId IN (SELECT itemId FROM dpjk_cp WHERE id='" + shop_id +
        "' ORDER BY time DESC LIMIT 3)";
    const Counts three_new = walk(light, forget);
    EXPECT_EQ(three_new.details, 3);
    EXPECT_EQ(three_new.pages, light ? 2 : first.pages);
    ExpectComplete(shop);

    // Items stored a month ago, refreshed two days ago: daily in the full walk, weekly in the
    // lighter one; refreshed eight days ago, both refresh them, pages or no pages.
    const std::string two_days = "UPDATE dpjk_cp SET tjtime='" +
                                 FullTimestamp(DateTime::Now().AddDays(-30)) + "', sxtime='" +
                                 FullTimestamp(DateTime::Now().AddDays(-2)) + "'";
    EXPECT_EQ(walk(light, two_days).details, light ? 0 : items);
    const std::string eight_days =
        "UPDATE dpjk_cp SET sxtime='" + FullTimestamp(DateTime::Now().AddDays(-8)) + "'";
    const Counts week_old = walk(light, eight_days);
    EXPECT_EQ(week_old.details, items);
    EXPECT_EQ(week_old.pages, light ? 1 : first.pages);
    ExpectComplete(shop);
  }
}

}  // namespace
}  // namespace qinghe::testing
