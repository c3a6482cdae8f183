// qinghe-cli against a marketplace that answers only today's calls: the switch from the
// classic calls, add by name and by link, the baseline walk and the news after it, and
// routes.json.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "cli_harness/cli_world.h"
#include "pgstore/pg_connection.h"
#include "store/sqlite_store.h"
#include "support/pg_server.h"

namespace qinghe::testing {
namespace {

constexpr std::string_view kSwitched = "接口已停用，改用新接口：";

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::istringstream in(text);
  for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
  return parts;
}

class CurrentRouteTest : public CliWorld {
 protected:
  CurrentRouteTest() { timeout_ms_ = 10000; }

  void StartCurrent(std::vector<std::string> extra = {}) {
    start_ = FixedStart();
    std::vector<std::string> args{"--no-specials",       "--shops", "3", "--items", "40", "--now",
                                  std::to_string(start_)};
    args.insert(args.end(), extra.begin(), extra.end());
    StartSim(args);
    ASSERT_NE(sim_, nullptr);
    shops_ = RegularShops();
  }

  // The first cell of `sql` (identifiers of mixed case quoted, so it reads the same on both
  // stores) on the store the runs use.
  std::string Scalar(const std::string& sql) const {
    if (!store_url_.empty()) {
      auto connection = PgConnection::Connect(store_url_);
      if (!connection) return "<no server>";
      const PgResult result = connection->Run(sql);
      return result.Rows() > 0 ? result.Text(0, 0) : std::string();
    }
    SqliteStore db;
    if (!db.Open(dir_ / "sj.db")) return "<no sj.db>";
    ResultSet rows = db.Db().Query(sql);
    if (!rows.IsValid() || !rows.Next()) return "";
    return rows.ReadText(1);
  }

  // The runs use a fresh database on the test program's PostgreSQL server instead of sj.db.
  void UseServerStore() {
    PgServer* server = SharedPgServer();
    ASSERT_NE(server, nullptr) << "no PostgreSQL server for the test";
    store_url_ = server->CreateDatabase();
    ASSERT_FALSE(store_url_.empty());
    extra_options_ = {"--store", store_url_};
  }

  // `qinghe-cli shops` rows by shop id: today's, yesterday's and the last seven days' counts.
  std::map<std::string, std::vector<std::string>> ShopRows(int day) const {
    const CliResult r = Cli({"--now", ClockText(start_, day), "shops"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::map<std::string, std::vector<std::string>> rows;
    const auto lines = Split(r.out, '\n');
    for (std::size_t i = 1; i < lines.size(); ++i) {
      auto fields = Split(lines[i], '\t');
      if (fields.size() >= 9) rows[fields[3]] = fields;
    }
    return rows;
  }

  // Requests in the simulator's log whose path holds `part`.
  int PathRequests(const std::string& part) const {
    int n = 0;
    for (const auto& entry : Control().Log()) {
      n += entry["path"].get<std::string>().find(part) != std::string::npos;
    }
    return n;
  }

  int64_t start_ = 0;
  std::vector<nlohmann::json> shops_;
  std::string store_url_;  // empty: sj.db in the data folder
};

enum class Store { kFile, kServer };

// The same runs on sj.db and on the team store: the baseline, the shop ids and the remembered
// route live in the store, so both must keep them alike.
class CurrentRouteStoresTest : public CurrentRouteTest,
                               public ::testing::WithParamInterface<Store> {
 protected:
  void SetUp() override {
    if (GetParam() == Store::kServer) UseServerStore();
  }
};

TEST_P(CurrentRouteStoresTest, AddsByNameAndLinksThenSetsABaselineAndCountsOnlyTheNews) {
  StartCurrent({"--api-set", "current"});
  const std::string item_link =
      "https://item.taobao.com/item.htm?id=" + shops_[2]["items"][5]["itemId"].get<std::string>();
  const CliResult add =
      Cli({"--now", ClockText(start_, 0), "add", shops_[0]["name"],
           "https://shop" + shops_[1]["shopId"].get<std::string>() + ".taobao.com/", item_link,
           "https://shop.jd.com/?user_id=1"});
  EXPECT_EQ(add.exit_code, 1) << add.err;  // the foreign link is not added
  EXPECT_TRUE(HasMessage(add.err, std::string(kSwitched) + "/search")) << add.err;
  EXPECT_TRUE(HasMessage(add.err, std::string(kSwitched) + "mtop.taobao.pcdetail.data.get"));
  EXPECT_TRUE(HasMessage(add.err, "[https://shop.jd.com/?user_id=1]添加失败 或已在监控队列"));
  // Each shop with its area, whichever way it was named (the shop link's area from a search by
  // the shop's name).
  for (const auto& shop : shops_) {
    EXPECT_EQ(Scalar("select name from dpjk_dp where id='" + shop["id"].get<std::string>() + "'"),
              shop["name"]);
    ASSERT_FALSE(shop["area"].get<std::string>().empty());
    EXPECT_EQ(Scalar("select area from dpjk_dp where id='" + shop["id"].get<std::string>() + "'"),
              shop["area"]);
    EXPECT_EQ(Scalar("select \"shopId\" from qinghe_shop_route where id='" +
                     shop["id"].get<std::string>() + "'"),
              shop["shopId"]);
  }
  EXPECT_EQ(Scalar("select count(*) from dpjk_dp"), "3");

  // The first walk stores every listed item with its details; they are the baseline.
  const CliResult first = Cli({"--now", ClockText(start_, 0), "update"});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  EXPECT_EQ(CountMessagesEndingWith(first.err, "mtop.taobao.shop.simple.item.fetch"), 1);
  EXPECT_EQ(Scalar("select count(*) from dpjk_cp"), "120");
  EXPECT_EQ(Scalar("select count(*) from dpjk_cp where \"priceText\" is null or \"priceText\"=''"),
            "0");
  EXPECT_EQ(Scalar("select count(*) from qinghe_item_baseline"), "120");
  // No favourites on today's details: empty, never 0; encoded list prices are not stored.
  EXPECT_EQ(Scalar("select count(*) from dpjk_cp where favcount<>''"), "0");
  EXPECT_NE(Scalar("select count(*) from dpjk_cp where price is null or price=''"), "0");
  for (const auto& [id, row] : ShopRows(0)) {
    EXPECT_EQ(row[5], "40") << id;
    EXPECT_EQ(row[6], "0") << id;  // 今日上新
    EXPECT_EQ(row[8], "0") << id;  // 最近7日上新
  }

  // News: three items released into shop 1; the next day's update stores exactly them.
  if (GetParam() == Store::kServer) {
    // The server decides by its own clock when a shop is due again: a day passes there too.
    auto connection = PgConnection::Connect(store_url_);
    ASSERT_TRUE(connection);
    ASSERT_TRUE(
        connection->Run("UPDATE qinghe_shop_walked SET walked_at = now() - interval '25 hours'")
            .Ok());
  }
  const auto released = Control().Release(shops_[1]["id"], 3);
  ASSERT_EQ(released.size(), 3u);
  ASSERT_TRUE(Control().ClearLog());
  const CliResult second = Cli({"--now", ClockText(start_, 1), "update"});
  ASSERT_EQ(second.exit_code, 0) << second.err;
  EXPECT_EQ(CountMessagesEndingWith(second.err, "mtop.taobao.shop.simple.item.fetch"), 0);
  EXPECT_EQ(PathRequests("newarrival"), 0);  // the remembered route is asked first
  EXPECT_EQ(PathRequests("getdetail"), 0);
  EXPECT_EQ(Scalar("select count(*) from dpjk_cp"), "123");
  const std::string day1 = ClockText(start_, 1).substr(0, 10);
  for (const std::string& id : released) {
    EXPECT_EQ(Scalar("select sjtime from dpjk_cp where \"itemId\"='" + id + "'"), day1);
    EXPECT_EQ(Scalar("select count(*) from qinghe_item_baseline where \"itemId\"='" + id + "'"),
              "0");
  }
  const auto rows = ShopRows(1);
  for (const auto& shop : shops_) {
    const auto& row = rows.at(shop["id"]);
    EXPECT_EQ(row[6], shop["id"] == shops_[1]["id"] ? "3" : "0") << shop["name"];
    EXPECT_EQ(row[7], "0") << shop["name"];  // the baseline of yesterday is no news
  }
  EXPECT_EQ(Scalar("select value from qinghe_settings where key='route_item_list'"), "current");
}

INSTANTIATE_TEST_SUITE_P(Stores, CurrentRouteStoresTest,
                         ::testing::Values(Store::kFile, Store::kServer),
                         [](const ::testing::TestParamInfo<Store>& param) {
                           return param.param == Store::kFile ? "sj_db" : "postgresql";
                         });

TEST_F(CurrentRouteTest, ASetRouteAsksOnlyItsCalls) {
  StartCurrent({"--api-set", "current"});
  AddShops({shops_[0]["name"]});
  ASSERT_TRUE(Control().ClearLog());
  const CliResult spec = Cli({"--route", "spec", "update"});
  EXPECT_NE(spec.exit_code, 0);
  EXPECT_EQ(CountMessagesEndingWith(spec.err, "mtop.taobao.shop.simple.item.fetch"), 0);
  EXPECT_EQ(PathRequests("simple.item.fetch"), 0);
  const CliResult current = Cli({"--route", "current", "update"});
  EXPECT_EQ(current.exit_code, 0) << current.err;
  EXPECT_EQ(PathRequests("newarrival"), 1);  // only the --route spec run's one call
}

TEST_F(CurrentRouteTest, RoutesFileFollowsARenamedListAndABadFileFallsBackToBuiltIns) {
  StartCurrent({"--api-set", "current", "--current-list-api", "mtop.shop.item.list.v2"});
  AddShops({shops_[0]["name"]});
  {
    std::ofstream out(dir_ / "routes.json");
    out << R"({"current":{"item_list":{"api":"mtop.shop.item.list.v2"}}})";
  }
  const CliResult renamed = Cli({"--route", "current", "update"});
  ASSERT_EQ(renamed.exit_code, 0) << renamed.err;
  EXPECT_EQ(PathRequests("mtop.shop.item.list.v2"), 2);  // 40 items: two pages
  EXPECT_EQ(Scalar("select count(*) from dpjk_cp"), "40");

  struct Case {
    const char* text;
    const char* where;  // what the log line names
  };
  const Case cases[] = {
      {"{\"current\":", "routes.json 不是有效的 JSON 对象"},
      {R"({"current":{"item_list":{"page_size":"30"}}})",
       "routes.json current.item_list.page_size"},
      {R"({"current":{"item_lists":{}}})", "routes.json current.item_lists"},
      {R"({"current":{"item_list":{"fields":{"itemid":["x"]}}}})",
       "routes.json current.item_list.fields.itemid"},
      {R"({"current":{"item_list":{"data":"{\"page\":{pages#}}"}}})",
       "routes.json current.item_list.data"},
  };
  for (const Case& c : cases) {
    {
      std::ofstream out(dir_ / "routes.json");
      out << c.text;
    }
    const CliResult run = Cli({"--route", "current", "shops"});
    EXPECT_EQ(run.exit_code, 0) << c.text << run.err;
    bool named = false;
    for (const std::string& message : LogMessages(run.err)) {
      named = named || message.starts_with(c.where);
    }
    EXPECT_TRUE(named) << c.text << "\n" << run.err;
  }
}

}  // namespace
}  // namespace qinghe::testing
