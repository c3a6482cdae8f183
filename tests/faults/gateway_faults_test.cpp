// Every kind of broken gateway answer, on the list call and on the details call: the run stops
// at the first failure with the log line and the two messages, leaves a sound sj.db with details
// missing only where a failure was logged, and the next clean run completes the data.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "cli_harness/cli_world.h"
#include "support/wait_until.h"

namespace qinghe::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kListPath = "/h5/mtop.shop.newarrival.list.get/";
constexpr const char* kDetailsPath = "/h5/mtop.taobao.detail.getdetail/";

struct GatewayFault {
  const char* kind;
  std::optional<int64_t> value;
  bool on_details;   // false: the list calls fail; true: the details calls fail
  bool ret_line;     // the gateway answered jsonp, so its "ret" text is logged too
  int status;        // qinghe-cli's exit status
  const char* line;  // the log line after the prefix that names the failure
  bool login_box;    // "请登陆淘宝账号" shown: only for a login problem
};

constexpr const char* kNetwork = "获取数据失败（网络请求失败）";
constexpr const char* kLogin = "可能登陆失效";

std::ostream& operator<<(std::ostream& out, const GatewayFault& f) {
  return out << f.kind << (f.on_details ? " on details" : " on list");
}

class FaultWorld : public CliWorld {
 protected:
  void SetUp() override {
    timeout_ms_ = 1000;
    StartSim({"--shops", "3", "--items", "8", "--no-specials"});
    shops_ = RegularShops();
    ASSERT_EQ(shops_.size(), 3u);
    shops_.pop_back();  // the third shop is left for the tests that add one
    AddShops(Names(shops_));
  }

  // Items without details must be exactly the ones whose failure the log reported.
  void ExpectMissingDetailsLogged(const CliResult& run) const {
    for (const std::string& id : Store().items_without_details) {
      EXPECT_TRUE(HasMessage(run.err, id + "数据更新失败"))
          << id << " has no details, but no failure was logged for it:\n"
          << run.err;
    }
  }

  std::vector<nlohmann::json> shops_;
};

class GatewayFaultTest : public FaultWorld, public ::testing::WithParamInterface<GatewayFault> {};

TEST_P(GatewayFaultTest, StopsTheRunConsistentlyAndACleanRunCompletesIt) {
  const GatewayFault& fault = GetParam();
  // Every matching call fails until the faults are cleared: a reset of a reused connection is
  // retried once on a fresh one by the transport, which a single faulty answer would not show.
  ASSERT_TRUE(
      Control().AddFault(fault.kind, fault.value, fault.on_details ? kDetailsPath : kListPath));

  const CliResult run = Cli({"update"});
  ASSERT_FALSE(run.timed_out) << run.err;
  ASSERT_EQ(run.signal, 0) << run.err;
  EXPECT_EQ(run.exit_code, fault.status) << run.err;

  const std::string first_shop = shops_[0].at("name");
  const std::string first_item = shops_[0].at("items")[0].at("itemId");
  // The log prefix is the id of the entry read last: none yet on the list call, the item
  // itself on its details call.
  const std::string prefix = fault.on_details ? first_item : "";
  EXPECT_TRUE(HasMessage(run.err, "开始获取店铺：" + first_shop + "数据")) << run.err;
  EXPECT_TRUE(HasMessage(run.err, prefix + fault.line)) << run.err;
  EXPECT_EQ(CountMessagesEndingWith(run.err, fault.line), 1) << run.err;
  EXPECT_EQ(HasMessage(run.err, "信息：请登陆淘宝账号"), fault.login_box) << run.err;
  EXPECT_EQ(LogMessages(run.err).back(), "信息：获取数据异常终止") << run.err;
  // Gateway refusals say what the gateway said; transport failures have no answer to quote.
  bool has_ret = false;
  for (const std::string& m : LogMessages(run.err)) has_ret |= m.starts_with(prefix + " ret:");
  EXPECT_EQ(has_ret, fault.ret_line) << run.err;
  // The shops after the failing one are not visited.
  EXPECT_FALSE(
      HasMessage(run.err, "开始获取店铺：" + shops_[1].at("name").get<std::string>() + "数据"));

  const StoreReport after_fault = Store();
  EXPECT_EQ(after_fault.Problems(), "");
  for (const StoredShop& shop : after_fault.shops) {
    EXPECT_FALSE(shop.refreshed_at.has_value()) << shop.name << " stamped after a failed walk";
  }
  if (fault.on_details) {
    // The item was stored before its details were asked for, and only its details are missing.
    ASSERT_EQ(after_fault.items.size(), 1u);
    EXPECT_EQ(after_fault.items[0].Text("itemId"), first_item);
    EXPECT_TRUE(HasMessage(run.err, first_item + "数据更新失败")) << run.err;
  } else {
    EXPECT_TRUE(after_fault.items.empty());
  }
  ExpectMissingDetailsLogged(run);
  ExpectStoreSound();

  ASSERT_TRUE(Control().ClearFaults());
  const CliResult clean = Cli({"update"});
  ASSERT_EQ(clean.exit_code, 0) << clean.err;
  ExpectShopsComplete(shops_);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, GatewayFaultTest,
    ::testing::Values(
        // Beyond the one-second time limit the runs are given.
        GatewayFault{"latency", 3000, false, false, 1, kNetwork, false},
        GatewayFault{"latency", 3000, true, false, 1, kNetwork, false},
        GatewayFault{"http500", std::nullopt, false, false, 1, "获取数据失败（HTTP 500）", false},
        GatewayFault{"http500", std::nullopt, true, false, 1, "获取数据失败（HTTP 500）", false},
        GatewayFault{"reset", std::nullopt, false, false, 1, kNetwork, false},
        GatewayFault{"reset", std::nullopt, true, false, 1, kNetwork, false},
        // Half the body, with a Content-Length that matches the cut: valid HTTP, broken JSON.
        GatewayFault{"truncate", std::nullopt, false, true, 1, "获取数据失败", false},
        GatewayFault{"truncate", std::nullopt, true, true, 1, "获取数据失败", false},
        // The connection closes before the announced length arrived.
        GatewayFault{"short-body", std::nullopt, false, false, 1, kNetwork, false},
        GatewayFault{"short-body", std::nullopt, true, false, 1, kNetwork, false},
        GatewayFault{"non-jsonp", std::nullopt, false, false, 1, "获取数据失败", false},
        GatewayFault{"non-jsonp", std::nullopt, true, false, 1, "获取数据失败", false},
        // 100 MiB: over the body cap, refused instead of read.
        GatewayFault{"huge", 100 * 1024 * 1024, false, false, 1, kNetwork, false},
        GatewayFault{"huge", 100 * 1024 * 1024, true, false, 1, kNetwork, false},
        // Refused for the token on every renewal: a login problem.
        GatewayFault{"token-expired", std::nullopt, false, true, 3, kLogin, true},
        GatewayFault{"token-expired", std::nullopt, true, true, 3, kLogin, true},
        // Refused for traffic after every back-off wait.
        GatewayFault{"rate-limit", std::nullopt, false, true, 1,
                     "请求过于频繁，连续4次被网关限流，停止获取", false},
        GatewayFault{"rate-limit", std::nullopt, true, true, 1,
                     "请求过于频繁，连续4次被网关限流，停止获取", false}),
    [](const ::testing::TestParamInfo<GatewayFault>& param) {
      std::string name = param.param.kind;
      for (char& c : name) {
        if (c == '-') c = '_';
      }
      return name + (param.param.on_details ? "_on_details" : "_on_list");
    });

TEST_F(FaultWorld, ACutAnswerNamingACheckPageIsAFailureNotACheck) {
  // A seller's title that names a check page, in an answer cut after it: the call failed, and
  // nothing the answer says is opened as a security check.
  ASSERT_TRUE(Control().AddFault("link-title"));
  ASSERT_TRUE(Control().AddFault("truncate", std::nullopt, kListPath));
  const CliResult run = Cli({"update"});
  ASSERT_FALSE(run.timed_out) << run.err;
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_TRUE(HasMessage(run.err, "获取数据失败")) << run.err;
  EXPECT_EQ(run.err.find("需要安全验证"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("seller.example"), std::string::npos) << run.err;
}

TEST_F(FaultWorld, TokenExpiringInTheMiddleOfARunStopsItThere) {
  pace_ms_ = 100;  // slow enough that the run is still going when the token expires
  auto update = StartCli({"update"});
  ASSERT_TRUE(update);
  // Let the first shop's walk and a few details of the second go through.
  const int wanted = static_cast<int>(shops_[0].at("items").size()) + 2;
  ASSERT_TRUE(WaitUntil([&] { return sim_->CountRequests("details") >= wanted; }, 60s, 20ms));
  ASSERT_TRUE(Control().AddFault("token-expired"));

  const CliResult run = update->Wait(90s);
  ASSERT_FALSE(run.timed_out) << run.err;
  EXPECT_EQ(run.exit_code, 3) << run.err;
  EXPECT_EQ(CountMessagesEndingWith(run.err, " ret:FAIL_SYS_TOKEN_EXOIRED::令牌过期"), 1)
      << run.err;
  EXPECT_EQ(LogMessages(run.err).back(), "信息：获取数据异常终止") << run.err;

  // The first shop was walked whole and stamped; the second was not.
  const StoreReport report = Store();
  EXPECT_EQ(report.Problems(), "");
  ASSERT_NE(report.Shop(shops_[0].at("id")), nullptr);
  EXPECT_TRUE(report.Shop(shops_[0].at("id"))->refreshed_at.has_value());
  EXPECT_FALSE(report.Shop(shops_[1].at("id"))->refreshed_at.has_value());
  ExpectMissingDetailsLogged(run);
  ExpectStoreSound();

  ASSERT_TRUE(Control().ClearFaults());
  pace_ms_ = 0;
  const CliResult clean = Cli({"update"});
  ASSERT_EQ(clean.exit_code, 0) << clean.err;
  // The stamped shop is not walked again within the day.
  EXPECT_TRUE(HasMessage(clean.err, shops_[0].at("id").get<std::string>() + "无需更新"))
      << clean.err;
  ExpectShopsComplete(shops_);
}

TEST_F(FaultWorld, ABrokenSearchAnswerAddsNothing) {
  const nlohmann::json third = RegularShops().back();
  const std::string name = third.at("name");
  const struct {
    const char* kind;
    std::optional<int64_t> value;
  } faults[] = {
      {"latency", 3000},          {"http500", std::nullopt},    {"reset", std::nullopt},
      {"truncate", std::nullopt}, {"short-body", std::nullopt}, {"non-jsonp", std::nullopt},
      {"huge", 100 * 1024 * 1024}};
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.kind);
    ASSERT_TRUE(Control().ClearFaults());
    ASSERT_TRUE(Control().AddFault(fault.kind, fault.value, "/shop/"));
    const CliResult add = Cli({"add", name});
    ASSERT_FALSE(add.timed_out);
    EXPECT_EQ(add.exit_code, 1) << add.err;
    EXPECT_TRUE(HasMessage(add.err, "[" + name + "]添加失败 或已在监控队列")) << add.err;
    const StoreReport report = Store();
    EXPECT_EQ(report.Problems(), "");
    EXPECT_EQ(report.Shop(third.at("id")), nullptr);
  }
  ASSERT_TRUE(Control().ClearFaults());
  AddShops({name});
}

TEST_F(FaultWorld, PicturesThatAreNoImagesDoNotStopAnAdd) {
  ASSERT_TRUE(Control().AddFault("not-image"));
  const nlohmann::json third = RegularShops().back();
  AddShops({third.at("name")});
  const CliResult shops = Cli({"shops"});
  ASSERT_EQ(shops.exit_code, 0) << shops.err;
  EXPECT_NE(shops.out.find(third.at("id").get<std::string>()), std::string::npos) << shops.out;

  // Nothing else depends on the pictures: the update fetches the shop whole.
  const CliResult run = Cli({"update"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::vector<nlohmann::json> all = shops_;
  all.push_back(third);
  ExpectShopsComplete(all);
}

}  // namespace
}  // namespace qinghe::testing
