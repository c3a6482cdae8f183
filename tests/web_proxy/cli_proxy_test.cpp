// qinghe-cli --proxy against the simulator behind a small forward proxy on 127.0.0.1.

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli_harness/cli_world.h"
#include "notify/secret_store.h"
#include "web_proxy/loopback_proxy.h"

namespace qinghe::testing {
namespace {

class CliProxyTest : public CliWorld {
 protected:
  CliProxyTest() { timeout_ms_ = 10000; }

  void SetUp() override {
    StartSim({"--no-specials"});
    ASSERT_NE(sim_, nullptr);
    names_ = Names(RegularShops());
    names_.resize(2);
  }

  // Every request the simulator logged (the proxy's included).
  int SimRequests() const { return static_cast<int>(Control().Log().size()); }

  std::vector<std::string> names_;
};

TEST_F(CliProxyTest, AddAndUpdateGoThroughTheProxyWithThePasswordFromTheSecretFile) {
  LoopbackProxy proxy;
  proxy.RequireCredentials("ann", "s3cret-pass");
  FileSecretStore secrets(dir_ / std::string(kSecretFileName));
  ASSERT_TRUE(secrets.Write("proxy", "password", "s3cret-pass"));
  extra_options_ = {"--proxy", "http://ann@127.0.0.1:" + std::to_string(proxy.port())};

  std::vector<std::string> add = {"add"};
  add.insert(add.end(), names_.begin(), names_.end());
  const CliResult added = Cli(add);
  ASSERT_EQ(added.exit_code, 0) << added.err;
  const int after_add = proxy.carried();
  EXPECT_GT(after_add, 0);
  EXPECT_EQ(after_add, SimRequests());

  const CliResult updated = Cli({"update"});
  ASSERT_EQ(updated.exit_code, 0) << updated.err;
  EXPECT_GT(proxy.carried(), after_add);
  EXPECT_EQ(proxy.carried(), SimRequests());
  EXPECT_EQ(proxy.refused(), 0);
  ExpectShopsComplete({RegularShops()[0], RegularShops()[1]});
  for (const CliResult* run : {&added, &updated}) {
    EXPECT_EQ(run->err.find("s3cret-pass"), std::string::npos) << run->err;
  }
}

TEST_F(CliProxyTest, AProxyThatRefusesOrIsNotThereFailsTheRunWithItsReason) {
  LoopbackProxy proxy;
  proxy.RequireCredentials("ann", "right-pass");
  const int closed = ClosedPort();
  ASSERT_NE(closed, 0);
  struct Case {
    std::string address;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"http://ann:wrong-pass@127.0.0.1:" + std::to_string(proxy.port()), "HTTP 407"},
      {"http://127.0.0.1:" + std::to_string(proxy.port()), "HTTP 407"},
      {"http://127.0.0.1:" + std::to_string(closed), "无法使用"},
      {"socks5://127.0.0.1:" + std::to_string(closed), "无法使用"},
  };
  AddShops({names_[0]});
  ASSERT_TRUE(Control().ClearLog());
  for (const Case& c : cases) {
    extra_options_ = {"--proxy", c.address};
    const CliResult run = Cli({"update"});
    EXPECT_EQ(run.exit_code, 1) << c.address << "\n" << run.err;
    EXPECT_NE(run.err.find("获取数据失败（代理 "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("wrong-pass"), std::string::npos) << run.err;
  }
  EXPECT_EQ(proxy.carried(), 0);
  EXPECT_GT(proxy.refused(), 0);
  EXPECT_EQ(SimRequests(), 0);
}

TEST_F(CliProxyTest, AnAddressThatIsNotAProxyIsAUsageErrorNamingIt) {
  for (const std::string address : {"notaurl", "ftp://x:1", "http://127.0.0.1"}) {
    extra_options_ = {"--proxy", address};
    const CliResult run = Cli({"update"});
    EXPECT_EQ(run.exit_code, 2) << address << "\n" << run.err;
    EXPECT_NE(run.err.find("\"" + address + "\""), std::string::npos) << run.err;
  }
  // Chromium answers no SOCKS proxy's request for credentials.
  extra_options_ = {"--proxy", "socks5://ann:pw@127.0.0.1:1", "--browser"};
  const CliResult both = Cli({"update"});
  EXPECT_EQ(both.exit_code, 2) << both.err;
  EXPECT_NE(both.err.find("socks5"), std::string::npos) << both.err;
  EXPECT_EQ(SimRequests(), 0);
}

// The embedded browser asks through the proxy too: the origin page, the search and every
// gateway call reach the marketplace only through it, with the proxy's credentials answered
// by the page; refused credentials end the run as the proxy's failure.
TEST_F(CliProxyTest, TheBrowserAsksThroughTheProxyWithItsCredentials) {
  using namespace std::chrono_literals;
  LoopbackProxy proxy;
  proxy.RequireCredentials("ann", "s3cret-pass");
  const std::string address = "127.0.0.1:" + std::to_string(proxy.port());
  AddShops({names_[0]});  // directly, before the proxy
  ASSERT_TRUE(Control().ClearLog());

  extra_options_ = {"--proxy", "http://ann:wrong-pass@" + address, "--browser"};
  const CliResult refused = Cli({"update"}, 120s);
  EXPECT_EQ(refused.exit_code, 1) << refused.err;
  EXPECT_NE(refused.err.find("获取数据失败（代理 "), std::string::npos) << refused.err;
  EXPECT_EQ(refused.err.find("wrong-pass"), std::string::npos) << refused.err;
  EXPECT_EQ(SimRequests(), 0);

  extra_options_ = {"--proxy", "http://ann:s3cret-pass@" + address, "--browser"};
  const CliResult updated = Cli({"update"}, 120s);
  ASSERT_EQ(updated.exit_code, 0) << updated.err;
  EXPECT_GT(proxy.carried(), 0);
  EXPECT_EQ(proxy.carried(), SimRequests());
  ExpectShopsComplete({RegularShops()[0]});
  EXPECT_EQ(updated.err.find("s3cret-pass"), std::string::npos) << updated.err;
}

}  // namespace
}  // namespace qinghe::testing
