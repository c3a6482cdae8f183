// The gateway as it behaves in the field, driven through qinghe-cli against the simulator: a
// token that rotates within the run, items deleted or taken off the shelf, a security check in
// the middle of a run, traffic limits, an application key the gateway does not know, answers
// with a crafted length or a byte that is not UTF-8.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli_harness/cli_world.h"
#include "support/wait_until.h"

namespace qinghe::testing {
namespace {

using namespace std::chrono_literals;

class RealGatewayTest : public CliWorld {
 protected:
  void SetUp() override { StartSim({"--shops", "3", "--items", "8", "--no-specials"}); }

  void AddAll() {
    shops_ = RegularShops();
    ASSERT_EQ(shops_.size(), 3u);
    AddShops(Names(shops_));
  }

  std::string ItemId(std::size_t shop, std::size_t item) const {
    return shops_[shop].at("items")[item].at("itemId");
  }

  // Signed calls in the simulator's request log, in order.
  std::vector<nlohmann::json> SignedCalls() const {
    std::vector<nlohmann::json> calls;
    for (const auto& entry : Control().Log()) {
      if (entry.at("kind") == "list" || entry.at("kind") == "details") calls.push_back(entry);
    }
    return calls;
  }

  // Runs SQL on sj.db while no program has it open.
  void Sql(const std::string& statement) const {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir_ / "sj.db").string().c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
  }

  std::vector<nlohmann::json> shops_;
};

TEST_F(RealGatewayTest, ATokenRotatingEveryFewCallsDoesNotStopTheRun) {
  AddAll();
  ASSERT_TRUE(Control().AddFault("token-rotate", 3));
  const CliResult run = Cli({"update"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_FALSE(HasMessage(run.err, "信息：请登陆淘宝账号")) << run.err;
  ExpectShopsComplete(shops_);
  // The rotation really happened: some calls were refused and resent with the new token.
  const std::size_t items = 3 * 8;
  EXPECT_GT(SignedCalls().size(), items + 3);
}

TEST_F(RealGatewayTest, GoneItemsAreMarkedAndNeverAskedForAgain) {
  AddAll();
  const std::string deleted = ItemId(0, 0);
  const std::string off_shelf = ItemId(0, 1);
  const std::string missing = ItemId(0, 2);
  ASSERT_TRUE(Control().AddFault("item-deleted", std::stoll(deleted)));
  ASSERT_TRUE(Control().AddFault("item-offshelf", std::stoll(off_shelf)));
  ASSERT_TRUE(Control().AddFault("item-gone", std::stoll(missing)));

  const CliResult run = Cli({"update"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  for (const std::string& id : {deleted, off_shelf, missing}) {
    EXPECT_TRUE(HasMessage(run.err, id + "宝贝已下架")) << run.err;
  }
  EXPECT_FALSE(HasMessage(run.err, "信息：请登陆淘宝账号")) << run.err;
  const StoreReport report = Store();
  EXPECT_EQ(report.Problems(), "");
  for (const auto& shop : shops_) {
    ASSERT_NE(report.Shop(shop.at("id")), nullptr);
    EXPECT_TRUE(report.Shop(shop.at("id"))->refreshed_at.has_value()) << shop.at("name");
  }
  // Every live item has its details; the gone ones are the only ones without.
  std::vector<std::string> without = report.items_without_details;
  std::sort(without.begin(), without.end());
  std::vector<std::string> gone = {deleted, off_shelf, missing};
  std::sort(gone.begin(), gone.end());
  EXPECT_EQ(without, gone);
  EXPECT_EQ(report.items.size(), 24u);

  // A day later (stamps moved back), the walk reads every shop again but asks nothing about
  // the gone items; the analysis list shows them as gone.
  Sql("update dpjk_dp set sxtime='2000-01-01 00:00:00'; "
      "update dpjk_cp set sxtime='2000-01-01 00:00:00' where sxtime is not null");
  ASSERT_TRUE(Control().ClearLog());
  const CliResult again = Cli({"update"});
  ASSERT_EQ(again.exit_code, 0) << again.err;
  const std::vector<nlohmann::json> calls = SignedCalls();
  EXPECT_GE(calls.size(), 21u + 3u);  // the live items' details and the three lists
  for (const auto& call : calls) {
    const std::string query = call.at("query");
    for (const std::string& id : gone) {
      EXPECT_TRUE(call.at("kind") != "details" || query.find(id) == std::string::npos)
          << "details asked again for gone item " << id;
    }
  }
  const CliResult items = Cli({"items", "--no-refresh", "--from", "2000-01-01"});
  ASSERT_EQ(items.exit_code, 0) << items.err;
  for (const std::string& id : gone) {
    const std::size_t at = items.out.find("\n" + id + "\t");
    ASSERT_NE(at, std::string::npos) << id;
    const std::string line = items.out.substr(at + 1, items.out.find('\n', at + 1) - at - 1);
    EXPECT_NE(line.find("\t已下架\t"), std::string::npos) << line;
  }
}

TEST_F(RealGatewayTest, DetailsWithoutPriceThatDoNotSayOffShelfStillFail) {
  AddAll();
  ASSERT_TRUE(Control().AddFault("item-noprice", std::stoll(ItemId(0, 0))));
  const CliResult run = Cli({"update"});
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_TRUE(HasMessage(run.err, ItemId(0, 0) + "数据更新失败")) << run.err;
  EXPECT_FALSE(HasMessage(run.err, ItemId(0, 0) + "宝贝已下架")) << run.err;
}

TEST_F(RealGatewayTest, ASecurityCheckMidRunStopsMarketplaceWorkAtOnce) {
  AddAll();
  // The sixth signed call meets the check: inside the first shop's walk.
  ASSERT_TRUE(Control().AddFault("challenge", std::nullopt, "", std::nullopt, 5));
  const CliResult run = Cli({"update"});
  EXPECT_EQ(run.exit_code, 4) << run.err;
  EXPECT_FALSE(HasMessage(run.err, "信息：请登陆淘宝账号")) << run.err;
  bool address_shown = false;
  for (const std::string& m : LogMessages(run.err)) {
    address_shown |= m.find("验证") != std::string::npos &&
                     m.find(sim_->BaseUrl() + "/punish?x5secdata=") != std::string::npos;
  }
  EXPECT_TRUE(address_shown) << run.err;
  // Five accepted calls, the refused one, and none after it.
  EXPECT_EQ(SignedCalls().size(), 6u);
  const StoreReport report = Store();
  for (const StoredShop& shop : report.shops)
    EXPECT_FALSE(shop.refreshed_at.has_value()) << shop.name;
}

TEST_F(RealGatewayTest, ATrafficLimitIsWaitedOutAndTheRunFinishes) {
  AddAll();
  backoff_ms_ = 300;
  ASSERT_TRUE(Control().AddFault("rate-limit", std::nullopt, "", 2));
  const auto start = std::chrono::steady_clock::now();
  const CliResult run = Cli({"update"});
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(
      CountMessagesEndingWith(run.err, "ret:FAIL_SYS_TRAFFIC_LIMIT::哎哟喂,被挤爆啦,请稍后重试!"),
      2)
      << run.err;
  // Two waits: the base, then twice the base.
  EXPECT_GE(elapsed, 900ms);
  ExpectShopsComplete(shops_);
}

TEST_F(RealGatewayTest, AnUnknownApplicationKeyFallsBackAndTheNextRunStartsWithIt) {
  sim_.reset();
  StartSim({"--shops", "3", "--items", "8", "--no-specials", "--app-keys", "12574478"});
  shops_ = RegularShops();
  AddShops({shops_[0].at("name"), shops_[1].at("name")});
  const CliResult run = Cli({"update"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(HasMessage(run.err, "应用密钥30691825不被网关接受，改用12574478")) << run.err;
  ExpectShopsComplete({shops_[0], shops_[1]});

  AddShops({shops_[2].at("name")});
  ASSERT_TRUE(Control().ClearLog());
  const CliResult next = Cli({"update"});
  ASSERT_EQ(next.exit_code, 0) << next.err;
  EXPECT_TRUE(HasMessage(next.err, "使用应用密钥12574478")) << next.err;
  EXPECT_FALSE(HasMessage(next.err, "应用密钥30691825不被网关接受，改用12574478")) << next.err;
  const std::vector<nlohmann::json> calls = SignedCalls();
  ASSERT_FALSE(calls.empty());
  for (const auto& call : calls) {
    EXPECT_NE(call.at("query").get<std::string>().find("appKey=12574478"), std::string::npos);
  }
  ExpectShopsComplete(shops_);
}

TEST_F(RealGatewayTest, ACraftedLengthNeitherHangsNorOutlivesCtrlC) {
  AddAll();
  ASSERT_TRUE(Control().AddFault("length-bomb"));
  // The search answer claims 200,000,000 shops: the add ends by itself, having found none.
  const CliResult add = Cli({"add", "不存在的店"}, 20s);
  ASSERT_FALSE(add.timed_out) << add.err;
  EXPECT_EQ(add.exit_code, 1) << add.err;
  // The list answers claim as many rows: each shop's walk reads no item and ends.
  const CliResult update = Cli({"update"}, 30s);
  ASSERT_FALSE(update.timed_out) << update.err;
  EXPECT_EQ(update.exit_code, 0) << update.err;
  EXPECT_TRUE(Store().items.empty());

  // And Ctrl-C ends a paced run over such answers promptly.
  Sql("update dpjk_dp set sxtime=NULL");
  pace_ms_ = 2000;
  const auto running = StartCli({"update"});
  ASSERT_TRUE(running);
  ASSERT_TRUE(WaitUntil(
      [&] { return running->ErrSoFar().find("开始获取店铺") != std::string::npos; }, 20s, 20ms));
  running->Signal(SIGINT);
  const CliResult stopped = running->Wait(10s);
  ASSERT_FALSE(stopped.timed_out) << stopped.err;
  EXPECT_EQ(stopped.exit_code, 130) << stopped.err;
}

TEST_F(RealGatewayTest, AByteThatIsNotUtf8InATitleIsStoredAsAReplacementCharacter) {
  AddAll();
  ASSERT_TRUE(Control().AddFault("bad-utf8-title"));
  const CliResult run = Cli({"update"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const StoreReport report = Store();
  ASSERT_EQ(report.items.size(), 24u);
  for (const StoredItem& item : report.items) {
    EXPECT_TRUE(item.Text("title").starts_with("新品\xEF\xBF\xBD上市")) << item.Text("title");
  }
  EXPECT_TRUE(report.items_without_details.empty());
}

TEST_F(RealGatewayTest, AddSendsTheCookiesOfTheCookiesFile) {
  const std::filesystem::path file = dir_ / "cookies.txt";
  {
    std::FILE* out = std::fopen(file.string().c_str(), "w");
    ASSERT_NE(out, nullptr);
    std::fputs("cookie2=abc; unb=42\n", out);
    std::fclose(out);
  }
  const std::string name = RegularShops().front().at("name");
  const CliResult add = Cli({"--cookies-file", file.string(), "add", name});
  ASSERT_EQ(add.exit_code, 0) << add.err;
  bool sent = false;
  for (const auto& entry : Control().Log()) {
    if (entry.at("kind") != "search") continue;
    const std::string cookies = entry.at("cookies").dump();
    sent = cookies.find("cookie2") != std::string::npos && cookies.find("abc") != std::string::npos;
  }
  EXPECT_TRUE(sent);
}

}  // namespace
}  // namespace qinghe::testing
