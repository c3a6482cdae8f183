#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli_harness/cli_world.h"
#include "pgstore/pg_connection.h"
#include "pgstore/store_location.h"
#include "store/chosen_store.h"
#include "store/sqlite_store.h"
#include "support/pg_server.h"

namespace qinghe {
namespace {

using namespace std::chrono_literals;
using testing::CliProcess;
using testing::CliResult;

constexpr const char* kWalkedSuffix = "修改店铺刷新时间成功";

// Runs the child processes started meanwhile under another time zone (they inherit it).
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
  }
  ~ScopedTimeZone() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> old_;
};

// The simulator's regular shops in a fresh PostgreSQL database, on the test program's shared
// server or (for tests that freeze or stop it) on a server of the test's own.
class WorkerFaultsTest : public testing::CliWorld {
 protected:
  void Prepare(int shops, int items, bool own_server = false) {
    StartSim({"--shops", std::to_string(shops), "--items", std::to_string(items), "--no-specials"});
    if (own_server) {
      std::string error;
      own_server_ = testing::PgServer::Start(&error);
      ASSERT_TRUE(own_server_) << error;
      server_ = own_server_.get();
    } else {
      server_ = testing::SharedPgServer();
      ASSERT_NE(server_, nullptr);
    }
    url_ = server_->CreateDatabase();
    ASSERT_FALSE(url_.empty());
    ChosenStore db;
    ASSERT_TRUE(OpenChosenStore(db, url_, dir_));
    for (const auto& shop : RegularShops()) {
      ASSERT_TRUE(db.InsertShop(shop.at("name").get<std::string>(), "", "",
                                shop.at("id").get<std::string>(), "", "2024-01-01 00:00:00"));
    }
  }

  std::unique_ptr<CliProcess> StartWorker(const std::vector<std::string>& options,
                                          const std::vector<std::string>& before = {}) {
    std::vector<std::string> command = before;
    command.insert(command.end(), {"--store", url_, "worker"});
    command.insert(command.end(), options.begin(), options.end());
    return StartCli(command);
  }

  bool Sql(const std::string& sql) {
    auto connection = PgConnection::Connect(url_);
    return connection && connection->Run(sql).Ok();
  }

  template <typename Condition>
  static bool WaitFor(Condition done, std::chrono::seconds limit = 90s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(50ms);
    }
    return true;
  }

  std::unique_ptr<testing::PgServer> own_server_;
  testing::PgServer* server_ = nullptr;
  std::string url_;
};

TEST_F(WorkerFaultsTest, AWorkerWhoseServerHangsEndsOnSigterm) {
  Prepare(10, 12, /*own_server=*/true);
  ASSERT_TRUE(Control().AddFault("latency", 20));
  auto worker = StartWorker({"--batch", "10"});
  ASSERT_TRUE(WaitFor([&] {
    return testing::CountMessagesEndingWith(worker->ErrSoFar(), kWalkedSuffix) >= 1;
  })) << worker->ErrSoFar();

  // The server freezes in the middle of the walk: its connections stay open, nothing answers.
  ASSERT_TRUE(server_->Pause(true));
  std::this_thread::sleep_for(1s);
  worker->Signal(SIGTERM);
  // Far more than the worker needs; a worker waiting on the frozen server never ends.
  const CliResult ended = worker->Wait(45s);
  ASSERT_TRUE(server_->Pause(false));
  EXPECT_FALSE(ended.timed_out) << "SIGTERM did not end the worker:\n" << ended.err;
  EXPECT_EQ(ended.exit_code, 130) << ended.err;
}

TEST_F(WorkerFaultsTest, AWorkerWhoseServerStopsDoesNotClaimItGaveItsLeasesBack) {
  Prepare(10, 12, /*own_server=*/true);
  ASSERT_TRUE(Control().AddFault("latency", 20));
  auto worker = StartWorker({"--once", "--batch", "10"});
  ASSERT_TRUE(WaitFor([&] {
    return testing::CountMessagesEndingWith(worker->ErrSoFar(), kWalkedSuffix) >= 1;
  })) << worker->ErrSoFar();

  ASSERT_TRUE(server_->StopNow());
  const CliResult ended = worker->Wait(60s);
  ASSERT_FALSE(ended.timed_out) << ended.err;
  EXPECT_EQ(ended.exit_code, 1) << ended.err;
  EXPECT_TRUE(testing::HasMessage(ended.err, "共享数据库不可用")) << ended.err;
  EXPECT_TRUE(
      testing::HasMessage(ended.err, "共享数据库未确认交还店铺租约，租约到期后其他进程可接手"))
      << ended.err;
  EXPECT_FALSE(testing::HasMessage(ended.err, "已交还全部店铺租约")) << ended.err;
}

// While a worker walks a shop, its lease is renewed: another worker never takes the shop over,
// however long the walk lasts.
TEST_F(WorkerFaultsTest, ALeaseOutlivesALongWalk) {
  struct Case {
    const char* name;
    std::vector<std::string> options;  // before the command
    std::optional<std::string> fault;  // a fault the walk meets once
  };
  const Case cases[] = {
      // About twenty paced waits of 0.6 s: a walk several leases long.
      {"a walk of many paced items", {"--pace-ms", "600"}, std::nullopt},
      // One refusal for traffic, waited out for 8 s or more.
      {"a back-off longer than the lease", {"--backoff-ms", "8000"}, "rate-limit"},
  };
  Prepare(1, 8);
  const std::string shop_id = RegularShops().front().at("id").get<std::string>();
  ChosenStore rival;
  ASSERT_TRUE(OpenChosenStore(rival, url_, dir_));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Sql("UPDATE dpjk_dp SET \"sxtime\" = NULL"));
    ASSERT_TRUE(Control().ClearFaults());
    if (c.fault) {
      ASSERT_TRUE(Control().AddFault(*c.fault, std::nullopt, "", 1));
    }
    auto worker = StartWorker({"--once", "--lease-seconds", "3"}, c.options);
    ASSERT_TRUE(WaitFor([&] {
      const std::string err = worker->ErrSoFar();
      return testing::HasMessage(err, "领取待更新店铺：1") ||
             testing::HasMessage(err, "暂无待更新店铺");
    })) << worker->ErrSoFar();
    ASSERT_TRUE(testing::HasMessage(worker->ErrSoFar(), "领取待更新店铺：1")) << worker->ErrSoFar();

    // A second worker asks for the shop until the first has walked it.
    ShopClaim claim;
    claim.owner = "rival";
    claim.due_before = "2024-01-01 00:00:00";
    claim.lease_seconds = 60;
    std::vector<ShopRecord> taken;
    const bool walked = WaitFor(
        [&] {
          const auto claimed = rival.ClaimDueShops(claim);
          if (claimed) taken.insert(taken.end(), claimed->begin(), claimed->end());
          return !taken.empty() ||
                 testing::CountMessagesEndingWith(worker->ErrSoFar(), kWalkedSuffix) > 0;
        },
        120s);
    EXPECT_TRUE(walked) << worker->ErrSoFar();
    EXPECT_TRUE(taken.empty()) << "the lease ran out during the walk";
    rival.ReleaseShopLeases("rival");
    const CliResult done = worker->Wait(120s);
    EXPECT_EQ(done.exit_code, 0) << done.err;
    EXPECT_EQ(testing::CountMessagesEndingWith(done.err, kWalkedSuffix), 1) << done.err;
  }
  rival.Close();
}

// Workers in time zones more than a day apart agree on what is due: the server's clock counts
// the day since a walk, not the text each machine writes in its own zone.
TEST_F(WorkerFaultsTest, WorkersInFarApartTimeZonesAgreeWhatIsDue) {
  Prepare(4, 3);
  const auto run = [&](const char* zone) {
    const ScopedTimeZone tz(zone);
    return StartWorker({"--once"})->Wait(120s);
  };
  // Twelve hours behind UTC walks every shop.
  const CliResult west = run("Etc/GMT+12");
  ASSERT_EQ(west.exit_code, 0) << west.err;
  ASSERT_EQ(testing::CountMessagesEndingWith(west.err, kWalkedSuffix), 4) << west.err;

  // Fourteen hours ahead, the same moment: every shop was walked just now.
  const CliResult east = run("Pacific/Kiritimati");
  EXPECT_EQ(east.exit_code, 0) << east.err;
  EXPECT_TRUE(testing::HasMessage(east.err, "暂无待更新店铺")) << east.err;
  EXPECT_EQ(testing::CountMessagesEndingWith(east.err, kWalkedSuffix), 0) << east.err;

  // A day and an hour later by the server's clock, every shop is due for either.
  ASSERT_TRUE(Sql("UPDATE qinghe_shop_walked SET walked_at = now() - interval '25 hours'"));
  const CliResult later = run("Pacific/Kiritimati");
  EXPECT_EQ(later.exit_code, 0) << later.err;
  EXPECT_EQ(testing::CountMessagesEndingWith(later.err, kWalkedSuffix), 4) << later.err;
}

TEST(WorkerOptionsTest, NumbersAWorkerCannotUseAreRefusedAtParseTime) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("qinghe-worker-options-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  struct Case {
    std::vector<std::string> options;
    std::string message;
  };
  const std::string lease = "--lease-seconds needs a whole number from 1 to 86400";
  const std::string batch = "--batch needs a whole number from 1 to 1000";
  const Case cases[] = {
      {{"--lease-seconds", "0"}, lease},
      {{"--lease-seconds", "86401"}, lease},
      // 2^32: as a 32-bit count it would be 0.
      {{"--lease-seconds", "4294967296"}, lease},
      {{"--lease-seconds", "99999999999999999999"}, lease},
      {{"--batch", "0"}, batch},
      {{"--batch", "4294967297"}, batch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.front() + " " + c.options.back());
    std::vector<std::string> args = {"--data-dir", dir.string(), "--store",
                                     "postgresql://qinghe@127.0.0.1:1/none", "worker"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const CliResult r = testing::RunCli(args, dir);
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

}  // namespace
}  // namespace qinghe
