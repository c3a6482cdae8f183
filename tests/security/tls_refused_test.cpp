// A gateway whose certificate is not trusted gets nothing: no shop is added, no item fetched.
// The transport's own test (tests/web/http_tls_test.cpp, SelfSignedCertificateIsRefused) covers
// the single request; this one covers every request a command makes.
#include <gtest/gtest.h>

#include "cli_harness/cli_world.h"

namespace qinghe::testing {
namespace {

class TlsRefusedTest : public CliWorld {};

TEST_F(TlsRefusedTest, ASelfSignedMarketplaceIsRefusedByEveryCommand) {
  // A plain simulator to add the shop, then the same data set over TLS with a certificate
  // nobody trusts.
  StartSim({"--shops", "1", "--items", "5", "--no-specials"});
  const auto shops = RegularShops();
  AddShops({shops[0].at("name")});
  const auto tls =
      MarketSim::Start({"--seed", "11", "--shops", "1", "--items", "5", "--no-specials", "--tls"});
  ASSERT_TRUE(tls);
  ASSERT_EQ(tls->BaseUrl().rfind("https://", 0), 0u);

  const std::vector<std::string> base = {"--data-dir",   dir_.string(), "--market",
                                         tls->BaseUrl(), "--pace-ms",   "0",
                                         "--timeout-ms", "2000"};
  auto run = [&](std::vector<std::string> command) {
    std::vector<std::string> args = base;
    args.insert(args.end(), command.begin(), command.end());
    return RunCli(args, dir_);
  };

  const CliResult add = run({"add", shops[0].at("name")});
  EXPECT_EQ(add.exit_code, 1) << add.err;
  EXPECT_TRUE(HasMessage(add.err,
                         "[" + shops[0].at("name").get<std::string>() + "]添加失败 或已在监控队列"))
      << add.err;

  const CliResult update = run({"update"});
  EXPECT_EQ(update.exit_code, 1) << update.err;
  // A refused certificate is a network failure, not a login problem.
  EXPECT_TRUE(HasMessage(update.err, "获取数据失败（网络请求失败）")) << update.err;
  EXPECT_FALSE(HasMessage(update.err, "信息：请登陆淘宝账号")) << update.err;
  EXPECT_EQ(LogMessages(update.err).back(), "信息：获取数据异常终止");

  const StoreReport report = Store();
  EXPECT_EQ(report.Problems(), "");
  EXPECT_TRUE(report.items.empty());
  ASSERT_EQ(report.shops.size(), 1u);
  EXPECT_FALSE(report.shops[0].refreshed_at.has_value());
}

}  // namespace
}  // namespace qinghe::testing
