#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli_harness/cli_world.h"
#include "market/endpoints.h"
#include "market/mtop_get.h"
#include "pgstore/pg_connection.h"
#include "pgstore/store_location.h"
#include "ports/list_column_names.h"
#include "store/chosen_store.h"
#include "store/sqlite_store.h"
#include "support/pg_server.h"
#include "web/session.h"
#include "workflows/check_schedule.h"
#include "workflows/support/recording_screen.h"
#include "workflows/workflows.h"

namespace qinghe {
namespace {

using testing::CliProcess;
using testing::CliResult;

constexpr int kShops = 30;

// Thirty regular shops in the simulator, the same thirty in a fresh PostgreSQL database, and
// qinghe-cli workers pointed at both.
class SharedWorkersTest : public testing::CliWorld {
 protected:
  void SetUp() override {
    StartSim({"--shops", std::to_string(kShops), "--items", "12", "--no-specials"});
    testing::PgServer* server = testing::SharedPgServer();
    ASSERT_NE(server, nullptr);
    url_ = server->CreateDatabase();
    ASSERT_FALSE(url_.empty());
    ChosenStore db;
    ASSERT_TRUE(OpenChosenStore(db, url_, dir_));
    shops_ = RegularShops();
    ASSERT_EQ(shops_.size(), static_cast<std::size_t>(kShops));
    for (const auto& shop : shops_) {
      ASSERT_TRUE(db.InsertShop(shop.at("name").get<std::string>(), "", "",
                                shop.at("id").get<std::string>(), "", "2024-01-01 00:00:00"));
    }
    connection_ = PgConnection::Connect(url_);
    ASSERT_TRUE(connection_);
  }

  std::unique_ptr<CliProcess> StartWorker(const std::vector<std::string>& options) {
    std::vector<std::string> command = {"--store", url_, "worker"};
    command.insert(command.end(), options.begin(), options.end());
    return StartCli(command);
  }

  std::int64_t Count(const std::string& sql) {
    const PgResult result = connection_->Run(sql);
    return result.Rows() == 0 ? -1 : std::stoll(result.Text(0, 0));
  }

  // Polls until `done` holds, at most `limit`.
  template <typename Condition>
  bool WaitUntil(Condition done, std::chrono::seconds limit = std::chrono::seconds(90)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }

  // Every walked item of the data set stored once, every shop stamped, no lease left.
  void ExpectEveryShopAndItemStoredOnce() {
    std::set<std::string> expected;
    for (const auto& shop : shops_) {
      for (const auto& item : testing::WalkedItems(shop)) {
        expected.insert(item.at("itemId").get<std::string>());
      }
    }
    const PgResult items = connection_->Run(R"(SELECT "itemId" FROM dpjk_cp)");
    std::multiset<std::string> stored;
    for (int r = 0; r < items.Rows(); ++r) stored.insert(items.Text(r, 0));
    EXPECT_EQ(stored.size(), expected.size());
    EXPECT_EQ(std::set<std::string>(stored.begin(), stored.end()), expected);
    EXPECT_EQ(Count(R"(SELECT count(*) FROM dpjk_dp WHERE "sxtime" IS NULL)"), 0);
    EXPECT_EQ(Count(R"(SELECT count(*) FROM dpjk_cp WHERE "sxtime" IS NULL)"), 0)
        << "items without details";
    EXPECT_EQ(Count("SELECT count(*) FROM qinghe_shop_lease"), 0) << "leases left behind";
  }

  // How many complete walks (a stamp ends each) every shop had, over the workers' logs.
  static std::map<std::string, int> WalksPerShop(const std::vector<std::string>& errs) {
    std::vector<std::vector<std::string>> logs;
    for (const std::string& err : errs) logs.push_back(testing::LogMessages(err));
    return WalksInLogs(logs);
  }
  static std::map<std::string, int> WalksInLogs(const std::vector<std::vector<std::string>>& logs) {
    std::map<std::string, int> walks;
    for (const auto& messages : logs) {
      std::string current;
      for (const std::string& message : messages) {
        if (message.starts_with("开始获取店铺：")) current = message;
        if (message.ends_with("修改店铺刷新时间成功")) ++walks[current];
      }
    }
    return walks;
  }

  std::string url_;
  std::vector<nlohmann::json> shops_;
  std::unique_ptr<PgConnection> connection_;
};

TEST_F(SharedWorkersTest, ThreeWorkersWalkEveryShopOncePerDuePeriod) {
  // Answers slow enough that the work outlasts the workers' start-up and has to be shared.
  ASSERT_TRUE(Control().AddFault("latency", 5));
  std::vector<std::unique_ptr<CliProcess>> workers;
  for (int w = 0; w < 3; ++w) workers.push_back(StartWorker({"--once", "--batch", "3"}));
  std::vector<std::string> errs;
  std::set<int> busy;
  for (std::size_t w = 0; w < workers.size(); ++w) {
    const CliResult r = workers[w]->Wait(std::chrono::seconds(120));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    errs.push_back(r.err);
    if (testing::CountMessagesEndingWith(r.err, "修改店铺刷新时间成功") > 0)
      busy.insert(static_cast<int>(w));
  }
  const auto walks = WalksPerShop(errs);
  EXPECT_EQ(walks.size(), static_cast<std::size_t>(kShops));
  for (const auto& [shop, count] : walks) EXPECT_EQ(count, 1) << shop;
  EXPECT_GE(busy.size(), 2u) << "the shops were not shared";
  ExpectEveryShopAndItemStoredOnce();

  // Within the day every shop is fresh: a further worker finds nothing to do.
  const CliResult again = StartWorker({"--once"})->Wait(std::chrono::seconds(60));
  EXPECT_EQ(again.exit_code, 0) << again.err;
  EXPECT_TRUE(testing::HasMessage(again.err, "暂无待更新店铺")) << again.err;
  EXPECT_EQ(testing::CountMessagesEndingWith(again.err, "修改店铺刷新时间成功"), 0);
}

// Active hours that begin two hours from now: the worker claims nothing and says so once.
TEST_F(SharedWorkersTest, AWorkerOutsideItsActiveHoursClaimsNothingAndSaysSoOnce) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string hours =
      std::to_string((local.tm_hour + 2) % 24) + "-" + std::to_string((local.tm_hour + 3) % 24);
  const std::string said =
      "不在运行时段，等待到运行时段再更新：" + ActiveHoursText(*ParseActiveHours(hours));

  const CliResult once =
      StartWorker({"--once", "--active-hours", hours})->Wait(std::chrono::seconds(60));
  EXPECT_EQ(once.exit_code, 0) << once.err;
  EXPECT_TRUE(testing::HasMessage(once.err, said)) << once.err;

  // Left running, it waits (looking every 100 ms here) and says it only once.
  auto waiting = StartWorker({"--idle-ms", "100", "--active-hours", hours});
  ASSERT_TRUE(WaitUntil([&] { return waiting->ErrSoFar().find(said) != std::string::npos; }));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  waiting->Signal(SIGINT);
  const CliResult stopped = waiting->Wait(std::chrono::seconds(30));
  EXPECT_EQ(stopped.exit_code, 130);
  EXPECT_EQ(testing::CountMessagesEndingWith(stopped.err, said), 1) << stopped.err;
  EXPECT_EQ(Count(R"(SELECT count(*) FROM dpjk_dp WHERE "sxtime" IS NOT NULL)"), 0);

  const CliResult bad = StartWorker({"--once", "--every", "5m"})->Wait(std::chrono::seconds(30));
  EXPECT_EQ(bad.exit_code, 2) << "an interval under 10 minutes is refused";
}

TEST_F(SharedWorkersTest, AKilledWorkersLeasesRunOutAndTheOthersFinishItsShops) {
  // Slow answers, so the first worker is killed in the middle of its shops.
  ASSERT_TRUE(Control().AddFault("latency", 20));
  auto doomed = StartWorker({"--batch", "10", "--lease-seconds", "3"});
  ASSERT_TRUE(WaitUntil([&] {
    return testing::CountMessagesEndingWith(doomed->ErrSoFar(), "修改店铺刷新时间成功") >= 1;
  })) << doomed->ErrSoFar();
  doomed->Signal(SIGKILL);
  const CliResult killed = doomed->Wait(std::chrono::seconds(10));
  EXPECT_EQ(killed.signal, SIGKILL);
  EXPECT_GT(Count("SELECT count(*) FROM qinghe_shop_lease"), 0) << "its leases outlive it";
  ASSERT_TRUE(Control().ClearFaults());

  std::vector<std::unique_ptr<CliProcess>> others;
  for (int w = 0; w < 2; ++w) {
    others.push_back(StartWorker({"--batch", "4", "--lease-seconds", "3", "--idle-ms", "200"}));
  }
  EXPECT_TRUE(WaitUntil([&] {
    return Count(R"(SELECT count(*) FROM dpjk_dp WHERE "sxtime" IS NULL)") == 0;
  })) << "shops left unwalked";
  // SIGTERM ends them cleanly: their leases are given back.
  std::vector<std::string> errs = {killed.err};
  for (auto& worker : others) worker->Signal(SIGTERM);
  for (auto& worker : others) {
    const CliResult r = worker->Wait(std::chrono::seconds(30));
    EXPECT_EQ(r.exit_code, 130) << r.err;
    errs.push_back(r.err);
  }
  const auto walks = WalksPerShop(errs);
  EXPECT_EQ(walks.size(), static_cast<std::size_t>(kShops));
  for (const auto& [shop, count] : walks) EXPECT_EQ(count, 1) << shop;
  ExpectEveryShopAndItemStoredOnce();
}

TEST_F(SharedWorkersTest, AWorkerMetByASecurityCheckGivesItsShopsBackAndStops) {
  ASSERT_TRUE(Control().AddFault("challenge"));
  const CliResult refused = StartWorker({"--once", "--batch", "5"})->Wait(std::chrono::seconds(60));
  EXPECT_EQ(refused.exit_code, 4) << refused.err;
  EXPECT_TRUE(testing::HasMessage(refused.err, "账号需要登录或验证，已交还店铺并暂停"))
      << refused.err;
  EXPECT_EQ(Count("SELECT count(*) FROM qinghe_shop_lease"), 0);
  EXPECT_EQ(Count(R"(SELECT count(*) FROM dpjk_dp WHERE "sxtime" IS NULL)"), kShops);

  // Another account (here: the check passed) takes every shop at once.
  ASSERT_TRUE(Control().ClearFaults());
  const CliResult other = StartWorker({"--once", "--batch", "5"})->Wait(std::chrono::seconds(120));
  EXPECT_EQ(other.exit_code, 0) << other.err;
  ExpectEveryShopAndItemStoredOnce();
}

// The window on the shared store, driven through its Workflows over a recording screen: its
// update is one more worker beside qinghe-cli's.
class WindowOnSharedStoreTest : public SharedWorkersTest {
 protected:
  void SetUp() override {
    SharedWorkersTest::SetUp();
    if (HasFatalFailure()) return;
    std::string error;
    ASSERT_TRUE(OpenChosenStore(window_db_, url_, dir_, &error)) << error;
    const Endpoints endpoints = Endpoints::WithMarketBase(sim_->BaseUrl());
    ASSERT_FALSE(FetchMtopToken(session_, endpoints).empty());
    WorkflowContext context;
    context.endpoints = endpoints;
    context.session = &session_;
    context.db = &window_db_;
    context.timeout_seconds = 10;
    context.pacing = std::chrono::milliseconds(0);  // as the workers run (--pace-ms 0)
    flows_ = std::make_unique<Workflows>(context, screen_.Ui(), screen_.Factory());
  }
  void TearDown() override {
    flows_.reset();  // stops and joins the workers before the store closes
    window_db_.Close();
  }

  void RefreshList() {
    flows_->StartShopListRefresh();
    ASSERT_TRUE(flows_->WaitIdle(WorkerKind::kShopListRefresh, std::chrono::seconds(60)));
  }

  ChosenStore window_db_;
  Session session_;
  testing::RecordingScreen screen_;
  std::unique_ptr<Workflows> flows_;
};

TEST_F(WindowOnSharedStoreTest, TheWindowsUpdateAndACliWorkerWalkEveryShopOnce) {
  // Answers slow enough that the window's run and the worker overlap.
  ASSERT_TRUE(Control().AddFault("latency", 10));
  RefreshList();
  auto worker = StartWorker({"--once", "--batch", "2"});
  ASSERT_TRUE(WaitUntil([&] {
    return testing::HasMessage(worker->ErrSoFar(), "领取待更新店铺：2");
  })) << worker->ErrSoFar();
  flows_->OnUpdateButton();
  ASSERT_TRUE(flows_->WaitIdle(WorkerKind::kUpdate, std::chrono::seconds(120))) << [&] {
    std::string log;
    for (const auto& line : screen_.LogLines()) log += line + "\n";
    return log;
  }();
  const CliResult cli = worker->Wait(std::chrono::seconds(120));
  EXPECT_EQ(cli.exit_code, 0) << cli.err;

  const std::vector<std::string> window_log = screen_.LogLines();
  const auto walks = WalksInLogs({testing::LogMessages(cli.err), window_log});
  EXPECT_EQ(walks.size(), static_cast<std::size_t>(kShops));
  for (const auto& [shop, count] : walks) EXPECT_EQ(count, 1) << shop;
  EXPECT_GT(WalksInLogs({window_log}).size(), 0u) << "the window walked nothing";
  EXPECT_GT(WalksPerShop({cli.err}).size(), 0u) << "the worker walked nothing";
  ExpectEveryShopAndItemStoredOnce();
  EXPECT_TRUE(screen_.Messages().empty());
  EXPECT_EQ(screen_.UpdateButton().caption, "更新数据");

  // The list shows the shared counts, those of the shops the worker walked too.
  RefreshList();
  const auto rows = screen_.ShopRows();
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kShops));
  std::map<std::string, nlohmann::json> by_id;
  for (const auto& shop : shops_) by_id[shop.at("id").get<std::string>()] = shop;
  const auto cell = [](const auto& row, ShopColumn column) {
    return row.cells[static_cast<std::size_t>(ColumnIndex(column))];
  };
  for (const auto& row : rows) {
    const std::string id = cell(row, ShopColumn::kId);
    EXPECT_EQ(cell(row, ShopColumn::kAllCount),
              std::to_string(by_id.at(id)["counts"]["all"].get<int>()))
        << id;
    EXPECT_EQ(cell(row, ShopColumn::kRefreshedTime).size(), 19u) << id;
  }

  // Within the day nothing is due: a second press walks nothing.
  ASSERT_TRUE(Control().ClearLog());
  flows_->OnUpdateButton();
  ASSERT_TRUE(flows_->WaitIdle(WorkerKind::kUpdate, std::chrono::seconds(60)));
  EXPECT_TRUE(Control().Log().empty());
}

}  // namespace
}  // namespace qinghe
