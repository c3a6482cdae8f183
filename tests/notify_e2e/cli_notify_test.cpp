// qinghe-cli update sends the alert of the items it stored to the configured channels, once;
// a dead channel neither fails nor stalls the update; no secret reaches stderr or sj.db.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "cli_harness/cli_world.h"
#include "robot_receiver.h"

namespace qinghe::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// A marker placed in URLs; searching output and files for it shows whether a secret leaked.
constexpr const char* kPlantedKey = "PLANTEDcliKey4242abcd";

class CliNotifyTest : public CliWorld {
 protected:
  // Writes the channel file and returns the option naming it.
  std::string ConfigOption(const json& channels) {
    // Each call overwrites the same notify.json, so only the latest config is in effect.
    const std::filesystem::path path = dir_ / "notify.json";
    // A single channel given in braces arrives as the object itself, not a list of one.
    const json list = channels.is_array() ? channels : json::array({channels});
    std::ofstream(path) << json{{"channels", list}}.dump();
    return "--notify-config=" + path.string();
  }

  // Two attempts per channel with a 10 ms backoff.
  static json Channel(const std::string& name, const std::string& type, const std::string& url) {
    return {{"name", name},       {"type", type},  {"url", url},
            {"timeout_ms", 1000}, {"attempts", 2}, {"backoff_ms", 10}};
  }

  std::string FileBytes(const std::filesystem::path& path) const {
    // Reads the file in binary so that search covers the raw database bytes.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  void Start() {
    // 2 shops with 6 items each and no special shops.
    StartSim({"--shops", "2", "--items", "6", "--no-specials"});
    AddShops(Names(RegularShops()));
  }
};

TEST_F(CliNotifyTest, UpdateAlertsEachChannelOnceWithTheStoredItems) {
  Start();
  test::RobotReceiver receiver;
  // A success body in the form the wecom channel reads; the webhook gets the same answer.
  receiver.SetDefault({200, R"({"errcode":0,"errmsg":"ok"})"});
  // The wecom URL carries the planted key in its query string.
  const std::string config =
      ConfigOption({Channel("hook", "webhook", receiver.Url("/hook")),
                    Channel("群", "wecom", receiver.Url(std::string("/send?key=") + kPlantedKey))});

  const CliResult first = Cli({config, "update"});
  ASSERT_FALSE(first.timed_out);
  EXPECT_EQ(first.exit_code, 0) << first.err;
  const StoreReport store = Store();
  ASSERT_FALSE(store.items.empty());

  const std::vector<test::ReceivedRequest> requests = receiver.Requests();
  // One request per channel.
  ASSERT_EQ(requests.size(), 2u) << first.err;
  // The webhook request is the one whose path is "/hook".
  const auto hook = std::find_if(requests.begin(), requests.end(),
                                 [](const auto& r) { return r.path == "/hook"; });
  ASSERT_NE(hook, requests.end());
  const json body = json::parse(hook->body);
  EXPECT_EQ(body["event"], "new_items");
  // The webhook body lists exactly the stored items, and its total matches the store.
  EXPECT_EQ(body["total_items"], store.items.size());
  EXPECT_TRUE(body["alert_id"].get<std::string>().starts_with("qh-r-")) << body;
  std::set<std::string> sent;
  for (const json& item : body["items"]) sent.insert(item["id"].get<std::string>());
  std::set<std::string> stored;
  for (const StoredItem& item : store.items) stored.insert(item.Text("itemId"));
  EXPECT_EQ(sent, stored);
  EXPECT_NE(first.err.find("通知「群」(wecom)：已发送 1 条消息"), std::string::npos) << first.err;

  // Nothing new stored: nothing sent.
  const CliResult second = Cli({config, "update"});
  // Nothing new was stored, so the second run sends nothing.
  EXPECT_EQ(second.exit_code, 0) << second.err;
  EXPECT_EQ(receiver.Requests().size(), 2u);

  // The test message.
  const CliResult tested = Cli({config, "notify", "test", "hook"});
  // Only the named channel gets the test message, as a third request carrying the "test" event.
  EXPECT_EQ(tested.exit_code, 0) << tested.err;
  ASSERT_EQ(receiver.Requests().size(), 3u);
  EXPECT_EQ(json::parse(receiver.Requests()[2].body)["event"], "test");

  // No run's stdout or stderr may carry the key.
  for (const CliResult* run : {&first, &second, &tested}) {
    EXPECT_EQ(run->err.find(kPlantedKey), std::string::npos) << run->err;
    EXPECT_EQ(run->out.find(kPlantedKey), std::string::npos) << run->out;
  }
  const CliResult listed = Cli({config, "notify", "list"});
  // List lines are tab-separated: name, type, a yes flag and the URL; the query holding the key
  // must not appear.
  EXPECT_NE(listed.out.find("群\twecom\t是\thttp://127.0.0.1:"), std::string::npos) << listed.out;
  EXPECT_EQ(listed.out.find(kPlantedKey), std::string::npos) << listed.out;

  // Credentials in an address's user part, path or query never reach the list.
  const std::string in_address = ConfigOption(
      {Channel("erp", "webhook",
               std::string("https://erpuser:") + kPlantedKey + "@erp.example.com:8443/hooks/" +
                   kPlantedKey + "?sig=" + kPlantedKey + "#" + kPlantedKey)});
  // The key sits in the user part, the path, the query and the fragment, and none of them may be
  // listed.
  const CliResult listed_erp = Cli({in_address, "notify", "list"});
  EXPECT_EQ(listed_erp.exit_code, 0) << listed_erp.err;
  // Only the scheme, host and port are shown, followed by an ellipsis.
  EXPECT_NE(listed_erp.out.find("erp\twebhook\t是\thttps://erp.example.com:8443/…"),
            std::string::npos)
      << listed_erp.out;
  for (const std::string& text : {listed_erp.out, listed_erp.err}) {
    EXPECT_EQ(text.find(kPlantedKey), std::string::npos) << text;
    EXPECT_EQ(text.find("erpuser"), std::string::npos) << text;
  }
  EXPECT_TRUE(std::filesystem::exists(dir_ / "sj.db")) << "made by the update above";
  // The raw database bytes must not hold the key either.
  EXPECT_EQ(FileBytes(dir_ / "sj.db").find(kPlantedKey), std::string::npos);
}

// A channel nobody answers on fails the run's exit status (1) once the items are stored; the
// live channel got its alert all the same, and the next run sends the failed one.
TEST_F(CliNotifyTest, AFailedChannelIsLoudAndSentByTheNextRun) {
  // Two channels: one pointing at port 1 on loopback, where nobody listens, and one live dingtalk
  // channel.
  Start();
  test::RobotReceiver live;
  test::RobotReceiver later;
  json dead_channel =
      Channel("死", "webhook", std::string("http://127.0.0.1:1/h?token=") + kPlantedKey);
  // One attempt and no retry-after wait keep the dead channel from stalling the run.
  dead_channel["attempts"] = 1;
  dead_channel["retry_after_ms"] = 0;
  const std::string config =
      ConfigOption({dead_channel, Channel("活", "dingtalk", live.Url("/robot/send"))});

  const CliResult run = Cli({config, "update"}, 60s);
  ASSERT_FALSE(run.timed_out);
  // Exit status 1 even though the items are stored and the store reports no problems.
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_TRUE(Store().Problems().empty());
  EXPECT_FALSE(Store().items.empty());
  EXPECT_EQ(live.Requests().size(), 1u);
  EXPECT_NE(run.err.find("通知「死」(webhook) 发送失败：网络错误"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find(kPlantedKey), std::string::npos) << run.err;

  // The channel mended (same name, a live address): the next run sends what it missed.
  dead_channel["url"] = later.Url("/h");
  // The channel keeps its name but gets a live address.
  const std::string mended =
      ConfigOption({dead_channel, Channel("活", "dingtalk", live.Url("/robot/send"))});
  const CliResult next = Cli({mended, "update"}, 60s);
  EXPECT_EQ(next.exit_code, 0) << next.err;
  ASSERT_EQ(later.Requests().size(), 1u);
  // The mended channel gets the full alert it missed, while the live channel is not sent to again.
  EXPECT_EQ(json::parse(later.Requests()[0].body)["total_items"], Store().items.size());
  EXPECT_EQ(live.Requests().size(), 1u);
}

// Channels imported from a file become the saved settings: later runs need no file, the
// secrets sit in an owner-only file beside sj.db and nowhere in sj.db.
TEST_F(CliNotifyTest, ImportedChannelsAreUsedWithoutTheFile) {
  // Imports a wecom channel whose URL holds the key, then deletes the config file.
  Start();
  test::RobotReceiver receiver;
  const std::string config =
      ConfigOption({Channel("群", "wecom", receiver.Url(std::string("/send?key=") + kPlantedKey))});
  const CliResult imported = Cli({config, "notify", "import"});
  ASSERT_EQ(imported.exit_code, 0) << imported.err;
  std::filesystem::remove(dir_ / "notify.json");

  const std::filesystem::path secrets = dir_ / "notify-secrets.json";
  ASSERT_TRUE(std::filesystem::exists(secrets));
  // Masking with perms::all keeps the permission bits only; they must be exactly owner read and
  // write.
  EXPECT_EQ(std::filesystem::status(secrets).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // No config option is given, so the run must use the imported settings.
  const CliResult run = Cli({"update"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  ASSERT_EQ(receiver.Requests().size(), 1u) << run.err;
  // The key still reaches the receiver in the query, so it was stored in the secrets file and not
  // lost.
  EXPECT_EQ(receiver.Requests()[0].query.at("key"), kPlantedKey);
  EXPECT_EQ(run.err.find(kPlantedKey), std::string::npos) << run.err;
  EXPECT_EQ(FileBytes(dir_ / "sj.db").find(kPlantedKey), std::string::npos);
}

// Usage errors exit with status 2; a missing channel or an unreadable config exits with 1.
TEST_F(CliNotifyTest, NotifyArgumentsAreChecked) {
  const std::string config = ConfigOption(Channel("hook", "webhook", "http://127.0.0.1:1/h"));
  const struct {
    std::vector<std::string> words;
    int status;
    const char* message;
  } cases[] = {
      {{"update", "--notify-config"}, 2, "--notify-config needs a value"},
      {{"notify"}, 2, "notify needs list"},
      {{"notify", "send"}, 2, "notify needs list"},
      {{"notify", "import"}, 2, "notify import needs --notify-config"},
      {{config, "notify", "test", "无此通道"}, 1, "没有名为 无此通道 的通道"},
      {{"--notify-config=/nonexistent/notify.json", "notify", "list"}, 1, "无法读取通知配置"},
  };
  for (const auto& c : cases) {
    const CliResult run = Cli(c.words);
    // Prints the last word of each case, so a failing case can be identified.
    EXPECT_EQ(run.exit_code, c.status) << c.words.back() << "\n" << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

TEST_F(CliNotifyTest, NoNotifySendsNothing) {
  Start();
  test::RobotReceiver receiver;
  const std::string config = ConfigOption({Channel("hook", "webhook", receiver.Url("/hook"))});
  // With --no-notify the items are still stored but no request is made.
  const CliResult run = Cli({config, "--no-notify", "update"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_FALSE(Store().items.empty());
  EXPECT_TRUE(receiver.Requests().empty());
}

}  // namespace
}  // namespace qinghe::testing

namespace qinghe::testing {
namespace {

// On today's calls a shop's first walk is its baseline: no alert; the items released after it
// are alerted, exactly them.
TEST_F(CliNotifyTest, BaselineItemsAreNotAlertedAndTheNewsAfterThemAre) {
  // A fixed start and a --now on each run keep the simulator and the CLI on the same clock.
  const int64_t start = FixedStart();
  StartSim({"--shops", "2", "--items", "6", "--no-specials", "--api-set", "current", "--now",
            std::to_string(start)});
  AddShops(Names(RegularShops()));
  test::RobotReceiver receiver;
  receiver.SetDefault({200, R"({"errcode":0,"errmsg":"ok"})"});
  const std::string config = ConfigOption(Channel("hook", "webhook", receiver.Url("/hook")));

  // The first run stores all 12 items (2 shops × 6) as the baseline and sends nothing.
  const CliResult first = Cli({config, "--now", ClockText(start, 0), "update"});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  ASSERT_EQ(Store().items.size(), 12u);
  EXPECT_TRUE(receiver.Requests().empty());

  // Releases two new items in the first shop; the second run, one clock step later, must send one
  // request listing exactly those two.
  const auto released = Control().Release(RegularShops()[0]["id"], 2);
  ASSERT_EQ(released.size(), 2u);
  const CliResult second = Cli({config, "--now", ClockText(start, 1), "update"});
  ASSERT_EQ(second.exit_code, 0) << second.err;
  const auto requests = receiver.Requests();
  ASSERT_EQ(requests.size(), 1u) << second.err;
  const json body = json::parse(requests[0].body);
  std::set<std::string> sent;
  for (const json& item : body["items"]) {
    sent.insert(item["id"].get<std::string>());
  }
  EXPECT_EQ(sent, std::set<std::string>(released.begin(), released.end()));
}

}  // namespace
}  // namespace qinghe::testing
