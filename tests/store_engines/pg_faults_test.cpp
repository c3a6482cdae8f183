#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <latch>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "pgstore/pg_connection.h"
#include "pgstore/pg_schema.h"
#include "pgstore/store_location.h"
#include "store/chosen_store.h"
#include "store/sqlite_store.h"
#include "support/pg_relay.h"
#include "support/pg_server.h"

namespace qinghe {
namespace {

using namespace std::chrono_literals;

// The database name at the end of a server address.
std::string DatabaseOf(const std::string& url) {
  return url.substr(url.rfind('/') + 1);
}

TEST(PgFirstStartTest, WorkersStartingAtOnceOnAFreshDatabaseAllGetTheSchema) {
  testing::PgServer* server = testing::SharedPgServer();
  ASSERT_NE(server, nullptr);
  // Each round a fresh database and four workers bringing its schema up at the same moment,
  // each on a connection of its own as separate processes would be. Creating a table that another
  // transaction creates at the same time fails on the server's catalogue, so a start that
  // creates anything before it holds the migration lock fails now and then.
  constexpr int kRounds = 12;
  constexpr int kWorkers = 4;
  for (int round = 0; round < kRounds; ++round) {
    const std::string url = server->CreateDatabase();
    ASSERT_FALSE(url.empty());
    std::latch ready(kWorkers);
    std::vector<std::string> errors(kWorkers);
    std::vector<bool> opened(kWorkers, false);
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
      workers.emplace_back([&, w] {
        const auto at = static_cast<std::size_t>(w);
        // Connected first, so the schema work of all four starts at the same moment.
        auto connection = PgConnection::Connect(url, &errors[at]);
        ready.arrive_and_wait();
        opened[at] = connection && MigratePgSchema(*connection, &errors[at]);
      });
    }
    for (auto& worker : workers) worker.join();
    for (int w = 0; w < kWorkers; ++w) {
      ASSERT_TRUE(opened[static_cast<std::size_t>(w)])
          << "round " << round << ", worker " << w << ": " << errors[static_cast<std::size_t>(w)];
    }
    auto check = PgConnection::Connect(url);
    ASSERT_TRUE(check);
    const PgResult versions =
        check->Run("SELECT count(*), max(version) FROM qinghe_schema_version");
    EXPECT_EQ(versions.Text(0, 0), "1");
    EXPECT_EQ(versions.Text(0, 1), std::to_string(LatestPgSchemaVersion()));
  }
}

// A team store made before the baseline and the shop routes were kept there (schema 4) is
// brought up at the next start: the tables are added, every row it held stays.
TEST(PgFirstStartTest, AStoreOfTheSchemaBeforeTheBaselineGainsItAndKeepsItsRows) {
  testing::PgServer* server = testing::SharedPgServer();
  ASSERT_NE(server, nullptr);
  const std::string url = server->CreateDatabase();
  ASSERT_FALSE(url.empty());
  auto connection = PgConnection::Connect(url);
  ASSERT_TRUE(connection);
  ASSERT_TRUE(MigratePgSchema(*connection));
  ASSERT_TRUE(connection
                  ->Run(R"(DROP TABLE qinghe_item_baseline, qinghe_shop_route;
                           UPDATE qinghe_schema_version SET version = 4;
                           INSERT INTO dpjk_dp ("name", "id") VALUES ('青禾小店', '101');)")
                  .Ok());

  std::string pattern = (std::filesystem::temp_directory_path() / "qinghe-pgup-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path folder = pattern;
  ChosenStore db;
  std::string error;
  ASSERT_TRUE(OpenChosenStore(db, url, folder, &error)) << error;
  EXPECT_TRUE(db.SetShopMarketId("101", "5001"));
  EXPECT_EQ(db.ShopMarketId("101"), "5001");
  EXPECT_TRUE(db.MarkBaselineItem("9001", "101", "2024-03-10 14:05:09"));
  EXPECT_TRUE(db.IsBaselineItem("9001"));
  const auto shops = db.ListShops();
  ASSERT_TRUE(shops.has_value());
  ASSERT_EQ(shops->size(), 1u);
  EXPECT_EQ(shops->front().name, "青禾小店");
  EXPECT_EQ(connection->Run("SELECT max(version) FROM qinghe_schema_version").Text(0, 0),
            std::to_string(LatestPgSchemaVersion()));
  db.Close();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

// A database of the shared test server, reached directly and through a relay that can go
// silent or lose an answer.
class PgFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::PgServer* server = testing::SharedPgServer();
    ASSERT_NE(server, nullptr);
    url_ = server->CreateDatabase();
    ASSERT_FALSE(url_.empty());
    relay_ = testing::PgRelay::Start(server->Port());
    ASSERT_TRUE(relay_);
    relayed_url_ = relay_->Url(DatabaseOf(url_));
    std::string pattern =
        (std::filesystem::temp_directory_path() / "qinghe-pgfault-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    if (relay_) relay_->Freeze(false);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  std::string url_;
  std::string relayed_url_;
  std::unique_ptr<testing::PgRelay> relay_;
  std::filesystem::path folder_;
};

TEST_F(PgFaultTest, AClaimWhoseAnswerWasLostReturnsTheShopsItTook) {
  ChosenStore db;
  std::string error;
  ASSERT_TRUE(OpenChosenStore(db, relayed_url_, folder_, &error)) << error;
  ASSERT_TRUE(db.InsertShop("店", "", "", "1000", "", "2024-03-10 14:05:09"));
  ASSERT_TRUE(db.InsertShop("店二", "", "", "1001", "", "2024-03-10 14:05:09"));

  // The claim commits on the server, its answer is lost with the connection, and the connection
  // sends it again on a new one.
  relay_->CutAfterAnswerTo("INSERT INTO qinghe_shop_lease");
  ShopClaim claim;
  claim.owner = "w1";
  claim.due_before = "2024-03-09 14:05:09";
  claim.limit = 1;
  claim.lease_seconds = 60;
  const auto claimed = db.ClaimDueShops(claim);
  EXPECT_EQ(relay_->Cuts(), 1);
  ASSERT_TRUE(claimed.has_value());
  ASSERT_EQ(claimed->size(), 1u) << "the claim that took effect came back empty";

  // It holds exactly the lease it reports, and a second worker gets the other shop.
  auto direct = PgConnection::Connect(url_);
  ASSERT_TRUE(direct);
  const PgResult leases = direct->Run("SELECT id FROM qinghe_shop_lease WHERE owner = 'w1'");
  ASSERT_EQ(leases.Rows(), 1);
  EXPECT_EQ(leases.Text(0, 0), claimed->front().id);
  claim.owner = "w2";
  const auto other = db.ClaimDueShops(claim);
  ASSERT_TRUE(other.has_value());
  ASSERT_EQ(other->size(), 1u);
  EXPECT_NE(other->front().id, claimed->front().id);
  db.Close();
}

// A server that stops answering (hung, or every packet to it lost) never closes the connection:
// the statement ends all the same, on its time limit or when the stop is requested, and the
// connection works again once the server answers.
TEST_F(PgFaultTest, AStatementToASilentServerEndsOnItsLimitOrTheStop) {
  struct Case {
    const char* name;
    PgTimeouts timeouts;
    bool stop;
  };
  PgTimeouts short_limits;
  short_limits.connect = 2s;
  short_limits.statement = 1s;
  const Case cases[] = {
      {"a short statement limit", short_limits, false},
      {"the default limits and a stop", PgTimeouts{}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::stop_source stop;
    std::string error;
    auto connection = PgConnection::Connect(relayed_url_, &error, stop.get_token(), c.timeouts);
    ASSERT_TRUE(connection) << error;
    ASSERT_TRUE(connection->Run("SELECT 1").Ok());

    relay_->Freeze(true);
    auto answer = std::async(std::launch::async, [&] { return connection->Run("SELECT 2"); });
    if (c.stop) {
      std::this_thread::sleep_for(200ms);
      stop.request_stop();
    }
    // Bounded far above either limit; past it the relay thaws, so a statement that waits for
    // ever ends and the test reports it instead of hanging.
    const bool ended = answer.wait_for(60s) == std::future_status::ready;
    relay_->Freeze(false);
    ASSERT_TRUE(ended) << "the statement waited on a silent server";
    const PgResult result = answer.get();
    EXPECT_FALSE(result.Ok());
    EXPECT_FALSE(result.Error().empty());

    if (!c.stop) {
      const PgResult again = connection->Run("SELECT 3");
      ASSERT_TRUE(again.Ok()) << again.Error();
      EXPECT_EQ(again.Text(0, 0), "3");
    }
  }
}

}  // namespace
}  // namespace qinghe
