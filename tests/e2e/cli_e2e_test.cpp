/*
 * End-to-end tests that run qinghe-cli against the marketplace simulator through CliWorld and
 * judge each run by its exit code, its tab-separated stdout and stderr log, the simulator's
 * request log, and sj.db read directly. CliTest prepends --no-specials to every simulator start
 * and keeps the simulator's data set, so expected names, ids and counts come from that JSON,
 * indexed in the order shops were added. The tests cover the shop list after an update, auto-off
 * and deleted shops, gateway refusals, Ctrl-C mid-update, usage errors, partial adds, and item
 * refresh with a cookies file.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli_harness/cli_world.h"
#include "store/sqlite_store.h"
#include "support/wait_until.h"

namespace qinghe::testing {
namespace {

using namespace std::chrono_literals;

// Splits on '\n' with getline, so a final newline adds no empty line: a header plus three rows
// gives four lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Splits on every tab and keeps empty fields, so "a\t\tb" gives {"a", "", "b"} and a line without
// tabs gives one field.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', begin);
    // When no tab is left, tab is npos and tab - begin is huge, so substr takes the rest of the
    // line.
    fields.push_back(line.substr(begin, tab - begin));
    if (tab == std::string::npos) return fields;
    begin = tab + 1;
  }
}

// qinghe-cli's own world (tests/cli_harness) with a data set of regular shops only and a
// request time limit long enough for a loaded machine.
class CliTest : public CliWorld {
 protected:
  CliTest() { timeout_ms_ = 10000; }

  void StartSim(const std::vector<std::string>& args) {
    std::vector<std::string> all{"--no-specials"};
    all.insert(all.end(), args.begin(), args.end());
    CliWorld::StartSim(all);
    // A failed ASSERT in this void helper only returns from the helper, so the calling test still
    // runs on.
    ASSERT_NE(sim_, nullptr);
    // Fetched once per start; Shop, Name and Id all read this copy.
    dataset_ = sim_->Dataset();
  }

  // Index i follows the data set's shop order, which AddFirstShops also uses, so Shop(i) is the
  // i-th shop added.
  const nlohmann::json& Shop(std::size_t i) const { return dataset_["shops"][i]; }
  std::string Name(std::size_t i) const { return Shop(i)["name"]; }
  std::string Id(std::size_t i) const { return Shop(i)["id"]; }

  // Adds the first `n` shops of the data set.
  void AddFirstShops(std::size_t n) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < n; ++i) names.push_back(Name(i));
    AddShops(names);
  }

  // Requests of one kind in the simulator's log, optionally only those naming `id`.
  int Requests(const std::string& kind, const std::string& id = "") {
    return sim_->CountRequests(kind, id);
  }

  // One value of sj.db, read while no qinghe-cli runs.
  std::string Scalar(const std::string& sql) {
    SqliteStore db;
    // The sentinel strings make a missing file or an empty result show up in the failing EXPECT_EQ
    // message instead of crashing.
    if (!db.Open(dir_ / "sj.db")) return "<no sj.db>";
    ResultSet rows = db.Db().Query(sql);
    if (!rows.IsValid() || !rows.Next()) return "";
    return rows.ReadText(1);
  }

  // Runs `shops`, skips the header line and keys each 12-field row by field 3, the shop id column;
  // rows of any other width fail an expectation and are dropped, and a repeated id keeps its last
  // row.
  std::map<std::string, std::vector<std::string>> ShopsById() {
    const CliResult r = Cli({"shops"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const auto lines = Lines(r.out);
    std::map<std::string, std::vector<std::string>> rows;
    for (std::size_t i = 1; i < lines.size(); ++i) {
      auto fields = Fields(lines[i]);
      EXPECT_EQ(fields.size(), 12u);
      if (fields.size() == 12) rows[fields[3]] = fields;
    }
    return rows;
  }

  nlohmann::json dataset_;
};

// Three shops of 45 items give 3 × 45 = 135 rows in dpjk_cp after one update.
TEST_F(CliTest, AddUpdateShowsTheSimulatorsCountsAndASecondUpdateFetchesNothing) {
  StartSim({"--shops", "3", "--items", "45"});
  AddFirstShops(3);
  const CliResult update = Cli({"update"});
  ASSERT_EQ(update.exit_code, 0) << update.err;
  EXPECT_TRUE(HasMessage(update.err, "刷新监控店铺数据完毕"));

  const CliResult shops = Cli({"shops"});
  ASSERT_EQ(shops.exit_code, 0);
  const auto lines = Lines(shops.out);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0],
            "店铺名称\t发货地\t添加时总销量\t店铺id\t图片地址\t新品数量\t今日上新\t昨日上新\t"
            "最近7日上新\t是否更新\t添加监控时间\t上次刷新时间");
  // Fields 5 to 8 must match the simulator's all, today, yesterday and lastSixDays counts; field
  // 11 is a 19-character time stamp.
  for (std::size_t i = 0; i < 3; ++i) {
    const auto f = Fields(lines[i + 1]);
    ASSERT_EQ(f.size(), 12u);
    const auto& counts = Shop(i)["counts"];
    EXPECT_EQ(f[0], Name(i));  // list order = the order they were added
    EXPECT_EQ(f[3], Id(i));
    EXPECT_EQ(f[5], std::to_string(counts["all"].get<int>())) << Name(i);
    EXPECT_EQ(f[6], std::to_string(counts["today"].get<int>())) << Name(i);
    EXPECT_EQ(f[7], std::to_string(counts["yesterday"].get<int>())) << Name(i);
    EXPECT_EQ(f[8], std::to_string(counts["lastSixDays"].get<int>())) << Name(i);
    EXPECT_EQ(f[9], "是");
    EXPECT_EQ(f[11].size(), 19u);
  }
  EXPECT_EQ(Scalar("select count(*) from dpjk_cp"), "135");
  EXPECT_EQ(Scalar("select count(*) from dpjk_cp where priceText is null"), "0");

  // Clearing the log first makes the request counts below cover only the second update.
  ASSERT_TRUE(Control().ClearLog());
  const CliResult again = Cli({"update"});
  ASSERT_EQ(again.exit_code, 0) << again.err;
  for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(HasMessage(again.err, Id(i) + "无需更新"));
  EXPECT_EQ(Requests("list"), 0);
  EXPECT_EQ(Requests("details"), 0);
}

// Twelve items per shop: the deleted shop keeps 12 stored rows, its own listing is 12 rows plus a
// header, and both updated shops together give 24 rows plus a header.
TEST_F(CliTest, AutoOffShopIsSkippedSilentlyAndADeletedShopsItemsStayListed) {
  StartSim({"--shops", "3", "--items", "12"});
  AddFirstShops(3);
  ASSERT_EQ(Cli({"auto", "off", Id(1)}).exit_code, 0);
  // Field 9 is the update flag column, which auto off turns to "否".
  EXPECT_EQ(ShopsById()[Id(1)][9], "否");

  const CliResult update = Cli({"update"});
  ASSERT_EQ(update.exit_code, 0) << update.err;
  EXPECT_EQ(update.err.find(Name(1)), std::string::npos);
  EXPECT_EQ(update.err.find(Id(1)), std::string::npos);
  EXPECT_EQ(Requests("list", Id(1)), 0);
  // Only the auto-off shop stays without an update time.
  EXPECT_EQ(Scalar("select count(*) from dpjk_dp where sxtime is null"), "1");

  const CliResult del = Cli({"delete", Id(0)});
  ASSERT_EQ(del.exit_code, 0) << del.err;
  const auto rows = ShopsById();
  EXPECT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows.count(Id(0)), 0u);
  EXPECT_EQ(Scalar("select count(*) from dpjk_cp where id='" + Id(0) + "'"), "12");

  const CliResult items = Cli({"items", "--no-refresh", "--from", "2000-01-01", "--shop", Id(0)});
  ASSERT_EQ(items.exit_code, 0) << items.err;
  const auto lines = Lines(items.out);
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[0],
            "宝贝id\t宝贝标题\t店铺名称\t原价\t促销价\t销量\t评价\t收藏\t距离今天\t上架时间\t"
            "上次刷新时间\t图片地址\t7日销量变化\t7日收藏变化\t7日评价变化");
  for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(Fields(lines[i])[2], Name(0));
  const CliResult all = Cli({"items", "--no-refresh", "--from", "2000-01-01"});
  EXPECT_EQ(Lines(all.out).size(), 1u + 24u);  // both fetched shops, the deleted one included

  // Ids that are not monitored are reported and fail the command.
  EXPECT_EQ(Cli({"auto", "on", "404404"}).exit_code, 1);
  // The second delete fails because shop 0 is no longer monitored.
  EXPECT_EQ(Cli({"delete", Id(0)}).exit_code, 1);
}

// One simulator fault and what the update must show for it; `fault` also names the test case.
struct Refusal {
  const char* fault;
  int exit_code;     // the exit status it gives
  const char* line;  // a log line part that names it
  bool login_box;    // whether "请登陆淘宝账号" was shown
};

// Lets gtest print a case as its fault name.
void PrintTo(const Refusal& r, std::ostream* out) {
  *out << r.fault;
}

class RefusingGatewayTest : public CliTest, public ::testing::WithParamInterface<Refusal> {};

// Each fault stops the update at shop 0: shops 1 and 2 are never started or listed, no shop gets
// an update time and no item is stored.
TEST_P(RefusingGatewayTest, UpdateEndsAtTheFirstShopAndStampsNone) {
  const Refusal& refusal = GetParam();
  StartSim({"--shops", "3", "--items", "10"});
  AddFirstShops(3);
  ASSERT_TRUE(Control().AddFault(refusal.fault));
  ASSERT_TRUE(Control().ClearLog());
  const CliResult update = Cli({"update"});
  EXPECT_EQ(update.exit_code, refusal.exit_code) << update.err;
  EXPECT_NE(update.err.find("\n信息：获取数据异常终止\n"), std::string::npos) << update.err;
  EXPECT_NE(update.err.find(refusal.line), std::string::npos) << update.err;
  EXPECT_EQ(update.err.find("信息：请登陆淘宝账号") != std::string::npos, refusal.login_box)
      << update.err;
  EXPECT_TRUE(HasMessage(update.err, "开始获取店铺：" + Name(0) + "数据"));
  for (std::size_t i : {1u, 2u}) {
    EXPECT_FALSE(HasMessage(update.err, "开始获取店铺：" + Name(i) + "数据"));
    EXPECT_EQ(Requests("list", Id(i)), 0);
  }
  EXPECT_EQ(Scalar("select count(*) from dpjk_dp where sxtime is not null"), "0");
  EXPECT_EQ(Scalar("select count(*) from dpjk_cp"), "0");
}

// The four token and session faults exit 3 with the login prompt line, the three check faults exit
// 4, and the two limit faults exit 1.
INSTANTIATE_TEST_SUITE_P(Faults, RefusingGatewayTest,
                         ::testing::Values(Refusal{"token-empty", 3, "可能登陆失效", true},
                                           Refusal{"token-expired", 3, "可能登陆失效", true},
                                           Refusal{"session-expired", 3, "可能登陆失效", true},
                                           Refusal{"login-redirect", 3, "可能登陆失效", true},
                                           Refusal{"challenge", 4, "需要安全验证", false},
                                           Refusal{"rgv587", 4, "需要安全验证", false},
                                           Refusal{"punish-redirect", 4, "需要安全验证", false},
                                           Refusal{"rate-limit", 1, "连续4次被网关限流", false},
                                           Refusal{"flow-limit", 1, "连续4次被网关限流", false}),
                         [](const ::testing::TestParamInfo<Refusal>& param) {
                           // Test names may only hold letters, digits and '_', so "token-empty"
                           // becomes "token_empty".
                           std::string name = param.param.fault;
                           for (char& c : name) {
                             if (c == '-' || c == '=') c = '_';
                           }
                           return name;
                         });

TEST_F(CliTest, CtrlCStopsTheUpdateCleanlyAndTheNextUpdateCompletesTheStore) {
  StartSim({"--shops", "3", "--items", "50"});
  AddFirstShops(3);
  // Slows the CLI so SIGINT lands while items of the 3 × 50 = 150 are still being stored.
  pace_ms_ = 40;
  const auto run = StartCli({"update"});
  ASSERT_NE(run, nullptr);
  ASSERT_TRUE(WaitUntil(
      [&] { return CountMessagesEndingWith(run->ErrSoFar(), "宝贝添加成功") >= 8; }, 60s, 20ms));
  const auto interrupted_at = std::chrono::steady_clock::now();
  run->Signal(SIGINT);
  const CliResult stopped = run->Wait(10s);
  const auto took = std::chrono::steady_clock::now() - interrupted_at;
  EXPECT_FALSE(stopped.timed_out);
  // 130 is 128 plus SIGINT's number 2.
  EXPECT_EQ(stopped.exit_code, 130) << stopped.err;
  EXPECT_LT(took, 5s);
  std::printf(
      "qinghe-cli update ended %lld ms after SIGINT\n",
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  EXPECT_EQ(Scalar("pragma integrity_check"), "ok");
  // The interrupted run stored some but not all of the 150 items.
  EXPECT_LT(std::stoi(Scalar("select count(*) from dpjk_cp")), 150);

  const CliResult again = Cli({"update"});
  ASSERT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(Scalar("select count(*) from dpjk_cp"), "150");
  // 150 distinct item ids show the resumed update added no duplicates.
  EXPECT_EQ(Scalar("select count(distinct itemId) from dpjk_cp"), "150");
  EXPECT_EQ(Scalar("select count(*) from dpjk_cp where priceText is null or sxtime is null"), "0");
  EXPECT_EQ(Scalar("select count(*) from dpjk_dp where sxtime is null"), "0");
  EXPECT_EQ(Scalar("pragma integrity_check"), "ok");
}

TEST_F(CliTest, UsageErrorsExitTwoWithTheUsageText) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"add"},
      {"update", "extra"},
      {"auto", "maybe", "1"},
      {"auto", "on"},
      {"delete"},
      {"items", "--from", "2024-13-01"},
      {"items", "--to"},
      {"--pace-ms", "-1", "shops"},
      {"--timeout-ms", "soon", "shops"},
      {"--market", "ftp://127.0.0.1:1", "shops"},
      {"--data-dir"},
      // A store that is neither a PostgreSQL address nor a file's path; a worker on a file.
      {"--store", "mysql://127.0.0.1/shops", "shops"},
      {"--store", " ", "items"},
      {"--store", "sj.db", "worker"},
  };
  for (const auto& args : cases) {
    const CliResult r = RunCli(args, dir_);
    // The joined arguments name the failing case in the expectation messages.
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    EXPECT_EQ(r.exit_code, 2) << joined;
    EXPECT_NE(r.err.find("usage: qinghe-cli"), std::string::npos) << joined;
  }
  const CliResult help = RunCli({"--help"}, dir_);
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("Yes/No question is answered Yes"), std::string::npos);
}

TEST_F(CliTest, AddOfAMissingNameExitsOneAndAddsTheOthers) {
  StartSim({"--shops", "2", "--items", "3"});
  // The known name is added even though the unknown one makes the command exit 1, leaving one
  // dpjk_dp row.
  const CliResult r = Cli({"add", Name(0), "没有这家店"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(HasMessage(r.err, "[" + Name(0) + "]已监控"));
  EXPECT_TRUE(HasMessage(r.err, "[没有这家店]添加失败 或已在监控队列"));
  EXPECT_EQ(Scalar("select count(*) from dpjk_dp"), "1");
}

}  // namespace
}  // namespace qinghe::testing

namespace qinghe::testing {
namespace {

TEST_F(CliTest, ItemsRefreshesDetailsWithTheCookiesOfTheCookiesFile) {
  StartSim({"--shops", "1", "--items", "6"});
  AddFirstShops(1);
  ASSERT_EQ(Cli({"update"}).exit_code, 0);
  {
    SqliteStore db;
    ASSERT_TRUE(db.Open(dir_ / "sj.db"));
    // Clearing price and update time forces the `items` run below to refresh every item before
    // printing.
    ASSERT_TRUE(db.Db().Execute("update dpjk_cp set priceText=NULL, sxtime=NULL"));
  }
  const std::filesystem::path cookies = dir_ / "cookies.txt";
  {
    std::FILE* f = std::fopen(cookies.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The cookies line ends in CRLF, so the file reader must cope with a carriage return.
    std::fputs("sid=s3cr3t-login; lang=zh\r\n", f);
    std::fclose(f);
  }
  ASSERT_TRUE(Control().ClearLog());
  const CliResult items =
      Cli({"--cookies-file", cookies.string(), "items", "--from", "2000-01-01"});
  ASSERT_EQ(items.exit_code, 0) << items.err;
  const auto lines = Lines(items.out);
  // One shop of six items: six rows plus the header.
  ASSERT_EQ(lines.size(), 7u);
  std::map<std::string, std::string> price_by_id;
  for (const auto& item : Shop(0)["items"]) price_by_id[item["itemId"]] = item["priceText"];
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto f = Fields(lines[i]);
    EXPECT_EQ(f[4], price_by_id[f[0]]);  // refreshed in place before printing
    EXPECT_EQ(f[10].size(), 19u);
  }
  int token_calls_with_login = 0;
  for (const auto& r : Control().Log()) {
    if (r["kind"] != "token") continue;
    for (const auto& c : r["cookies"])
      token_calls_with_login += c[0] == "sid" && c[1] == "s3cr3t-login";
  }
  EXPECT_EQ(token_calls_with_login, 1);
  EXPECT_EQ(items.err.find("s3cr3t"), std::string::npos);  // the login never reaches the log
}

}  // namespace
}  // namespace qinghe::testing
