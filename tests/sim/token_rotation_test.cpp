// token-rotate and token-ttl: the gateway refuses stale tokens with FAIL_SYS_TOKEN_EXOIRED and
// hands out a fresh one with the refusal.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "sim_test_util.h"

namespace qinghe::sim_test {
namespace {

constexpr std::string_view kSuccess = "SUCCESS::调用成功";
constexpr std::string_view kExpired = "FAIL_SYS_TOKEN_EXOIRED::令牌过期";

class TokenRotationTest : public testing::MarketSimSuite<TokenRotationTest> {
 public:
  static std::vector<std::string> SimArgs() { return {"--seed", "8"}; }

 protected:
  void SetUp() override {
    ASSERT_NE(sim_, nullptr);
    ASSERT_TRUE(control().ClearFaults());
  }

  static testing::MarketSimControl control() { return sim_->Control(); }

  // A list call signed with the session's token; `sign` overrides the signature.
  static httplib::Result ListCall(httplib::Client& client, const Session& session,
                                  const std::string& sign = "") {
    SignedCall call = Call(session, ListData(sim_->Shop(0)["id"].get<std::string>(), 1));
    call.sign = sign;
    return Send(client, call);
  }

  // Checks a stale-token refusal and returns the session its cookies make.
  static Session ExpectRefusedWithFreshToken(const httplib::Result& res, const Session& old) {
    EXPECT_TRUE(res->body.starts_with("mtopjsonp1("));
    EXPECT_EQ(RetText(res->body), kExpired);
    EXPECT_EQ(nlohmann::json::parse(JsonpPayload(res->body))["data"], nlohmann::json::object());
    Session fresh = SessionFrom(*res);
    EXPECT_EQ(fresh.token.size(), 32u);
    EXPECT_NE(fresh.cookie.find("_m_h5_tk_enc="), std::string::npos);
    EXPECT_NE(fresh.token, old.token);
    return fresh;
  }
};

TEST_F(TokenRotationTest, EachTokenServesNCallsThenTheNextCallGetsANewOne) {
  struct Case {
    std::optional<int64_t> value;
    int calls_per_token;
  };
  for (const Case c : {Case{3, 3}, Case{{}, 5}}) {
    SCOPED_TRACE(c.calls_per_token);
    ASSERT_TRUE(control().ClearFaults());
    auto client = Client(sim_->port());
    Session session = FetchToken(client);
    ASSERT_TRUE(control().AddFault("token-rotate", c.value));
    // Two rounds: the token of the token call, then the one a refusal handed out.
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      for (int i = 0; i < c.calls_per_token; ++i) {
        const auto res = ListCall(client, session);
        ASSERT_TRUE(res);
        EXPECT_EQ(RetText(res->body), kSuccess) << i;
        EXPECT_TRUE(SetCookies(*res).empty());
      }
      const auto refused = ListCall(client, session);
      ASSERT_TRUE(refused);
      session = ExpectRefusedWithFreshToken(refused, session);
    }
  }
}

TEST_F(TokenRotationTest, OnlyTheCurrentTokenIsAccepted) {
  auto client = Client(sim_->port());
  const Session first = FetchToken(client);
  const Session second = FetchToken(client);
  ASSERT_TRUE(control().AddFault("token-rotate", 100));
  EXPECT_EQ(RetText(ListCall(client, second)->body), kSuccess);

  // An older token is refused; the refusal's token replaces the current one, so the token
  // that was current a moment ago is refused as well.
  const auto refused = ListCall(client, first);
  ASSERT_TRUE(refused);
  const Session third = ExpectRefusedWithFreshToken(refused, first);
  EXPECT_NE(third.token, second.token);
  EXPECT_EQ(RetText(ListCall(client, second)->body), kExpired);

  // Staleness comes before the signature: a stale token with a bad signature is told its token
  // expired; the current token with a bad signature is refused as illegal, with no new token.
  const Session fourth = SessionFrom(*ListCall(client, third, std::string(32, '0')));
  EXPECT_FALSE(fourth.token.empty());
  const auto illegal = ListCall(client, fourth, std::string(32, '0'));
  ASSERT_TRUE(illegal);
  EXPECT_EQ(RetText(illegal->body), "FAIL_SYS_ILLEGAL_ACCESS::非法请求");
  EXPECT_TRUE(SetCookies(*illegal).empty());

  // Without the rule every token is accepted again, even one the gateway never issued.
  ASSERT_TRUE(control().ClearFaults());
  EXPECT_EQ(RetText(ListCall(client, first)->body), kSuccess);
  Session made_up = first;
  made_up.token = std::string(32, 'a');
  made_up.cookie = "_m_h5_tk=" + made_up.token + "_1700000000000";
  EXPECT_EQ(RetText(ListCall(client, made_up)->body), kSuccess);
}

TEST_F(TokenRotationTest, TtlRefusesTokensOlderThanItsMilliseconds) {
  auto client = Client(sim_->port());
  const Session session = FetchToken(client);

  // A long life: the fresh token passes, a token the gateway never issued has no age and is
  // refused.
  ASSERT_TRUE(control().AddFault("token-ttl", 600000));
  EXPECT_EQ(RetText(ListCall(client, session)->body), kSuccess);
  Session made_up = session;
  made_up.token = std::string(32, 'b');
  made_up.cookie = "_m_h5_tk=" + made_up.token + "_1700000000000";
  const auto unknown = ListCall(client, made_up);
  ASSERT_TRUE(unknown);
  const Session fresh = ExpectRefusedWithFreshToken(unknown, made_up);
  EXPECT_EQ(RetText(ListCall(client, fresh)->body), kSuccess);

  // A one-millisecond life: after a pause the token is too old.
  ASSERT_TRUE(control().ClearFaults());
  ASSERT_TRUE(control().AddFault("token-ttl", 1));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the clock must pass the life
  const auto old = ListCall(client, fresh);
  ASSERT_TRUE(old);
  ExpectRefusedWithFreshToken(old, fresh);

  EXPECT_FALSE(control().AddFault("token-ttl"));  // the life must be given
}

}  // namespace
}  // namespace qinghe::sim_test
