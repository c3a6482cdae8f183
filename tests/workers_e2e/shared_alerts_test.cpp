// Alerts on the shared PostgreSQL store: qinghe-cli update and worker alert from it, the digest
// counts its items, three workers at once send every new item once (the simulator lists new
// items between rounds), and no sj.db appears.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/date_time.h"
#include "cli_harness/cli_world.h"
#include "pgstore/pg_connection.h"
#include "pgstore/store_location.h"
#include "robot_receiver.h"
#include "store/chosen_store.h"
#include "store/sqlite_store.h"
#include "support/pg_server.h"

namespace qinghe {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::CliProcess;
using testing::CliResult;

constexpr int kShops = 9;

class SharedAlertsTest : public testing::CliWorld {
 protected:
  void SetUp() override {
    StartSim({"--shops", std::to_string(kShops), "--items", "8", "--no-specials"});
    testing::PgServer* server = testing::SharedPgServer();
    ASSERT_NE(server, nullptr);
    url_ = server->CreateDatabase();
    ASSERT_FALSE(url_.empty());
    ChosenStore db;
    ASSERT_TRUE(OpenChosenStore(db, url_, dir_));
    for (const auto& shop : RegularShops()) {
      ASSERT_TRUE(db.InsertShop(shop.at("name").get<std::string>(), "", "",
                                shop.at("id").get<std::string>(), "", "2024-01-01 00:00:00"));
    }
    connection_ = PgConnection::Connect(url_);
    ASSERT_TRUE(connection_);
    const std::filesystem::path path = dir_ / "notify.json";
    std::ofstream(path) << json{{"channels", json::array({{{"name", "hook"},
                                                           {"type", "webhook"},
                                                           {"url", receiver_.Url("/hook")},
                                                           {"timeout_ms", 3000},
                                                           {"attempts", 2},
                                                           {"backoff_ms", 10}}})}}
                               .dump();
    config_ = "--notify-config=" + path.string();
  }

  std::set<std::string> StoredIds() {
    const PgResult rows = connection_->Run(R"(SELECT "itemId" FROM dpjk_cp)");
    std::set<std::string> ids;
    for (int r = 0; r < rows.Rows(); ++r) ids.insert(rows.Text(r, 0));
    return ids;
  }
  // Item id -> the distinct alert ids of the new-item messages that carried it.
  std::map<std::string, std::set<std::string>> Delivered() const {
    std::map<std::string, std::set<std::string>> items;
    for (const auto& request : receiver_.Requests()) {
      const json body = json::parse(request.body);
      if (body["event"] != "new_items") continue;
      for (const json& item : body["items"]) {
        items[item["id"].get<std::string>()].insert(body["alert_id"].get<std::string>());
      }
    }
    return items;
  }
  // The simulator lists `per_shop` new items in each of the first `shops` shops, and every shop
  // is made due again, so the next walks find them. The released item ids.
  std::set<std::string> Release(int shops, int per_shop) {
    std::set<std::string> ids;
    const auto all = RegularShops();
    for (int s = 0; s < shops && s < static_cast<int>(all.size()); ++s) {
      for (const std::string& id :
           Control().Release(all[s].at("id").get<std::string>(), per_shop)) {
        ids.insert(id);
      }
    }
    connection_->Run(R"(UPDATE dpjk_dp SET "sxtime" = NULL)");
    return ids;
  }

  test::RobotReceiver receiver_;
  std::string url_;
  std::string config_;
  std::unique_ptr<PgConnection> connection_;
};

TEST_F(SharedAlertsTest, UpdateWorkerAndDigestAlertFromTheServerAndNoSjDbIsMade) {
  const CliResult update = Cli({"--store", url_, config_, "update"});
  ASSERT_EQ(update.exit_code, 0) << update.err;
  const std::set<std::string> stored = StoredIds();
  ASSERT_FALSE(stored.empty());
  auto delivered = Delivered();
  EXPECT_EQ(delivered.size(), stored.size()) << update.err;

  const std::set<std::string> again = Release(2, 2);
  ASSERT_EQ(again.size(), 4u);
  const CliResult worker = Cli({"--store", url_, config_, "worker", "--once"});
  ASSERT_EQ(worker.exit_code, 0) << worker.err;
  delivered = Delivered();
  for (const std::string& id : again) {
    EXPECT_TRUE(delivered.contains(id)) << id << "\n" << worker.err;
  }
  EXPECT_EQ(delivered.size(), stored.size() + again.size());
  for (const auto& [item, ids] : delivered) EXPECT_EQ(ids.size(), 1u) << item;

  const std::string today = FullTimestamp(DateTime::Now()).substr(0, 10);
  const CliResult digest = Cli({"--store", url_, config_, "notify", "digest", today});
  ASSERT_EQ(digest.exit_code, 0) << digest.err;
  const json last = json::parse(receiver_.Requests().back().body);
  EXPECT_EQ(last["event"], "daily_digest");
  EXPECT_EQ(last["total_items"], stored.size() + again.size());

  EXPECT_FALSE(std::filesystem::exists(dir_ / "sj.db")) << "no sj.db in the data folder";
}

TEST_F(SharedAlertsTest, ThreeWorkersSendEveryNewItemOnce) {
  ASSERT_TRUE(Control().AddFault("latency", 5));
  std::set<std::string> expected;
  for (int round = 0; round < 2; ++round) {
    if (round == 1) {
      expected = Release(5, 2);
      ASSERT_EQ(expected.size(), 10u);
    }
    const std::size_t before = receiver_.Requests().size();
    std::vector<std::unique_ptr<CliProcess>> workers;
    for (int w = 0; w < 3; ++w) {
      workers.push_back(StartCli({"--store", url_, config_, "worker", "--once", "--batch", "2"}));
    }
    for (auto& worker : workers) {
      const CliResult r = worker->Wait(120s);
      EXPECT_EQ(r.exit_code, 0) << r.err;
    }
    if (round == 0) expected = StoredIds();
    // This round's messages carry exactly the items new in it, each once.
    std::map<std::string, std::set<std::string>> items;
    const auto requests = receiver_.Requests();
    for (std::size_t i = before; i < requests.size(); ++i) {
      const json body = json::parse(requests[i].body);
      for (const json& item : body["items"]) {
        items[item["id"].get<std::string>()].insert(body["alert_id"].get<std::string>());
      }
    }
    std::set<std::string> got;
    for (const auto& [item, ids] : items) {
      got.insert(item);
      EXPECT_EQ(ids.size(), 1u) << "round " << round << " item " << item;
    }
    EXPECT_EQ(got, expected) << "round " << round;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "sj.db"));
}

}  // namespace
}  // namespace qinghe
