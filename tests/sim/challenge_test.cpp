// The verification challenge: once put, it stays until the punish page's check is passed.
#include <gtest/gtest.h>

#include "sim_test_util.h"

namespace qinghe::sim_test {
namespace {

constexpr std::string_view kSuccess = "SUCCESS::调用成功";
constexpr std::string_view kValidate = "FAIL_SYS_USER_VALIDATE::哎哟喂,被挤爆啦,请稍后重试!";

// The x5sec cookie pair ("x5sec=...") a pass page sets; empty when it sets none.
std::string X5secPair(const httplib::Response& res) {
  for (const std::string& cookie : SetCookies(res)) {
    if (cookie.starts_with("x5sec=")) {
      EXPECT_NE(cookie.find("; Path=/"), std::string::npos) << cookie;
      return cookie.substr(0, cookie.find(';'));
    }
  }
  return {};
}

class ChallengeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_ = testing::MarketSim::Start({"--seed", "6"});
    ASSERT_NE(sim_, nullptr);
    shop_id_ = sim_->Dataset()["shops"][0]["id"];
  }

  testing::MarketSimControl control() const { return sim_->Control(); }

  // A list call of the session with extra cookies after the token cookies.
  httplib::Result ListCall(httplib::Client& client, const Session& session,
                           const std::string& extra_cookie = "") const {
    SignedCall call = Call(session, ListData(shop_id_, 1));
    if (!extra_cookie.empty()) call.cookie += "; " + extra_cookie;
    return Send(client, call);
  }

  // The punish address of a challenge answer, without the origin.
  std::string PunishTarget(const httplib::Result& res) const {
    const auto answer = nlohmann::json::parse(JsonpPayload(res->body), nullptr, false);
    const std::string url = answer["data"]["url"];
    return url.substr(sim_->BaseUrl().size());
  }

  std::unique_ptr<testing::MarketSim> sim_;
  std::string shop_id_;
};

TEST_F(ChallengeTest, OutstandingUntilThePunishCheckIsPassed) {
  auto client = Client(sim_->port());
  const Session session = FetchToken(client);
  ASSERT_TRUE(control().AddFault("challenge", {}, "", 1));
  const auto first = ListCall(client, session);
  ASSERT_TRUE(first);
  EXPECT_EQ(RetText(first->body), kValidate);
  EXPECT_TRUE(control().Faults().empty());

  // Used up, yet every signed call is challenged, a details call too and one with a wrong
  // x5sec.
  const auto details = Send(client, Call(session, DetailsData("1"), kDetailsPath));
  EXPECT_EQ(RetText(details->body), kValidate);
  const auto wrong = ListCall(client, session, "x5sec=7b22abc");
  EXPECT_EQ(wrong->body, first->body);

  // The punish page carries the button that posts to /punish/pass.
  const std::string target = PunishTarget(first);
  EXPECT_TRUE(target.starts_with("/punish?x5secdata=")) << target;
  const auto page = client.Get(target);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html;charset=utf-8");
  EXPECT_NE(page->body.find("<title>验证码拦截</title>"), std::string::npos);
  EXPECT_NE(page->body.find("<button type=\"submit\" id=\"pass\">"), std::string::npos);
  EXPECT_NE(page->body.find("action=\"/punish/pass\""), std::string::npos);
  EXPECT_NE(page->body.find("method=\"post\""), std::string::npos);

  const auto passed =
      client.Post("/punish/pass", "x5secdata=x", "application/x-www-form-urlencoded");
  ASSERT_TRUE(passed);
  EXPECT_EQ(passed->status, 200);
  EXPECT_NE(passed->body.find("验证通过"), std::string::npos);
  const std::string x5sec = X5secPair(*passed);
  ASSERT_FALSE(x5sec.empty());

  // The call with x5sec passes and clears the challenge; later calls need no x5sec.
  EXPECT_EQ(RetText(ListCall(client, session, x5sec)->body), kSuccess);
  EXPECT_EQ(RetText(ListCall(client, session)->body), kSuccess);

  // A new challenge wants a new pass: the old x5sec does not clear it, the new one does.
  ASSERT_TRUE(control().AddFault("challenge", {}, "", 1));
  const auto again = ListCall(client, session, x5sec);
  EXPECT_EQ(RetText(again->body), kValidate);
  EXPECT_NE(PunishTarget(again), target);
  const auto repassed = client.Get("/punish/pass");
  ASSERT_TRUE(repassed);
  const std::string new_x5sec = X5secPair(*repassed);
  EXPECT_NE(new_x5sec, x5sec);
  EXPECT_EQ(RetText(ListCall(client, session, new_x5sec)->body), kSuccess);

  // The log names the verification pages' requests.
  int punish_requests = 0;
  for (const auto& entry : control().Log()) {
    if (entry["kind"] == "punish") ++punish_requests;
  }
  EXPECT_EQ(punish_requests, 3);
}

TEST_F(ChallengeTest, EveryStyleIsPassedTheSameWay) {
  auto client = Client(sim_->port());
  const Session session = FetchToken(client);
  for (const char* kind : {"rgv587", "punish-redirect"}) {
    SCOPED_TRACE(kind);
    ASSERT_TRUE(control().AddFault(kind, {}, "", 1));
    const auto first = ListCall(client, session);
    ASSERT_TRUE(first);
    const std::string url = first->status == 302
                                ? first->get_header_value("Location")
                                : nlohmann::json::parse(first->body)["url"].get<std::string>();
    ASSERT_TRUE(url.starts_with(sim_->BaseUrl() + "/_____tmd_____/punish?")) << url;
    const auto page = client.Get(url.substr(sim_->BaseUrl().size()));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("id=\"pass\""), std::string::npos);
    EXPECT_EQ(ListCall(client, session)->body, first->body);  // still outstanding

    const auto passed = client.Post("/punish/pass", "", "application/x-www-form-urlencoded");
    ASSERT_TRUE(passed);
    EXPECT_EQ(RetText(ListCall(client, session, X5secPair(*passed))->body), kSuccess);
  }
}

TEST_F(ChallengeTest, AChallengeAfterNCallsFromTheCommandLine) {
  sim_ = testing::MarketSim::Start(
      {"--seed", "6", "--fault", "kind=challenge&path=/h5/&count=1&after=2"});
  ASSERT_NE(sim_, nullptr);
  auto client = Client(sim_->port());
  const Session session = FetchToken(client);
  EXPECT_EQ(RetText(ListCall(client, session)->body), kSuccess);
  EXPECT_EQ(control().Faults()[0]["after"], 1);
  EXPECT_EQ(RetText(ListCall(client, session)->body), kSuccess);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(RetText(ListCall(client, session)->body), kValidate) << i;
  EXPECT_TRUE(control().Faults().empty());
  ASSERT_TRUE(control().ClearFaults());
  EXPECT_EQ(RetText(ListCall(client, session)->body), kSuccess);
}

}  // namespace
}  // namespace qinghe::sim_test
