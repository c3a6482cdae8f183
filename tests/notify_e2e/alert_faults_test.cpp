// Alerts under faults, against the simulator and a loopback receiver: whatever breaks — the run,
// the receiver, the sender, a second run at the same time — every stored item reaches the
// channel exactly once as the receiver counts it (by alert id and item id).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/date_time.h"
#include "cli_harness/cli_world.h"
#include "robot_receiver.h"
#include "support/wait_until.h"

namespace qinghe::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// What the receiver holds: per item id the distinct alert ids that carried it.
std::map<std::string, std::set<std::string>> Delivered(const test::RobotReceiver& receiver) {
  // A body that does not parse becomes a discarded value (no exception), fails is_object and is
  // skipped. Only "new_items" events count.
  std::map<std::string, std::set<std::string>> items;
  for (const test::ReceivedRequest& request : receiver.Requests()) {
    const json body = json::parse(request.body, nullptr, false);
    if (!body.is_object() || body.value("event", "") != "new_items") continue;
    const std::string id = body.value("alert_id", "");
    // Each item id collects a set of alert ids. A repeat under the same id collapses into one
    // entry, while different ids show up as a set larger than one.
    for (const json& item : body["items"]) items[item["id"].get<std::string>()].insert(id);
  }
  return items;
}

class AlertFaultsTest : public CliWorld {
 protected:
  // Each call overwrites notify.json in dir_ with a config holding just this one channel.
  std::string ConfigOption(json hook) {
    const std::filesystem::path path = dir_ / "notify.json";
    std::ofstream(path) << json{{"channels", json::array({std::move(hook)})}}.dump();
    return "--notify-config=" + path.string();
  }
  // With one attempt and no retry-after wait, each run sends at most one request per alert, which
  // the request counts below rely on.
  static json Hook(const std::string& url) {
    return {{"name", "hook"}, {"type", "webhook"}, {"url", url},         {"timeout_ms", 2000},
            {"attempts", 1},  {"backoff_ms", 10},  {"retry_after_ms", 0}};
  }
  void Start(int shops = 2, int items = 6) {
    StartSim({"--shops", std::to_string(shops), "--items", std::to_string(items), "--no-specials"});
    AddShops(Names(RegularShops()));
  }
  // Every item in sj.db reached the receiver under exactly one alert id, and nothing else did.
  void ExpectEachStoredItemOnce() {
    // Comparing sets catches both a stored item that was never delivered and a delivered item that
    // was never stored; the non-empty check stops an empty store from passing trivially.
    const auto delivered = Delivered(receiver_);
    std::set<std::string> stored;
    for (const StoredItem& item : Store().items) stored.insert(item.Text("itemId"));
    ASSERT_FALSE(stored.empty());
    std::set<std::string> got;
    for (const auto& [item, ids] : delivered) {
      got.insert(item);
      EXPECT_EQ(ids.size(), 1u) << "item " << item << " came under " << ids.size() << " ids";
    }
    EXPECT_EQ(got, stored);
  }

  test::RobotReceiver receiver_;
};

TEST_F(AlertFaultsTest, CtrlCMidUpdateThenARerun) {
  // 3 shops with 12 items each, paced at 60 ms per step, so the interrupt lands while the update
  // is still running.
  Start(3, 12);
  pace_ms_ = 60;  // slow enough to be interrupted halfway
  const std::string config = ConfigOption(Hook(receiver_.Url("/hook")));
  auto run = StartCli({config, "update"});
  ASSERT_TRUE(run);
  ASSERT_TRUE(WaitUntil(
      [&] { return CountMessagesEndingWith(run->ErrSoFar(), "宝贝添加成功") >= 5; }, 60s));
  // SIGINT is sent after at least five success lines have reached stderr, so some items are stored
  // and some are still pending.
  run->Signal(SIGINT);
  const CliResult stopped = run->Wait(30s);
  EXPECT_NE(stopped.exit_code, 0) << stopped.err;
  const std::size_t stored_then = Store().items.size();
  ASSERT_GE(stored_then, 5u);

  pace_ms_ = 0;
  // The unpaced rerun must store more items and deliver both the items stored before the interrupt
  // and the new ones, each once.
  const CliResult rerun = Cli({config, "update"});
  EXPECT_EQ(rerun.exit_code, 0) << rerun.err;
  EXPECT_GT(Store().items.size(), stored_then);
  ExpectEachStoredItemOnce();
}

TEST_F(AlertFaultsTest, AReceiverAnswering500TwiceThen200) {
  Start();
  // Two queued 500 answers: the first two runs fail, and the third gets the default answer.
  receiver_.Queue({{500, ""}, {500, ""}});
  const std::string config = ConfigOption(Hook(receiver_.Url("/hook")));
  const CliResult first = Cli({config, "update"});
  EXPECT_EQ(first.exit_code, 1) << "the items are stored, the alert failed\n" << first.err;
  EXPECT_FALSE(Store().items.empty());
  EXPECT_NE(first.err.find("通知「hook」(webhook) 发送失败：HTTP 500"), std::string::npos)
      << first.err;
  // Each run retries the alert that is still unsent, so three runs make three requests in total.
  EXPECT_EQ(Cli({config, "update"}).exit_code, 1);
  const CliResult third = Cli({config, "update"});
  EXPECT_EQ(third.exit_code, 0) << third.err;
  EXPECT_EQ(receiver_.Requests().size(), 3u);
  ExpectEachStoredItemOnce();
}

TEST_F(AlertFaultsTest, AReceiverSlowerThanTheTimeOut) {
  Start();
  // A hanging receiver never answers, so each attempt ends in the 500 ms timeout.
  receiver_.SetDefault({.hang = true});
  json hook = Hook(receiver_.Url("/hook"));
  hook["timeout_ms"] = 500;
  hook["attempts"] = 3;
  const std::string config = ConfigOption(hook);
  const CliResult run = Cli({config, "update"});
  // Releasing the hang frees the connections the receiver is still holding.
  receiver_.ReleaseHangs();
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // After three timed-out attempts the run reports the alert as possibly delivered and still exits
  // 0.
  EXPECT_NE(run.err.find("通知「hook」(webhook)：可能已送达"), std::string::npos) << run.err;
  EXPECT_EQ(receiver_.Requests().size(), 3u);
  ExpectEachStoredItemOnce();
  receiver_.SetDefault({});
  // With a normal receiver the next run sends nothing again: an alert that may have been delivered
  // is not resent.
  EXPECT_EQ(Cli({config, "update"}).exit_code, 0);
  EXPECT_EQ(receiver_.Requests().size(), 3u) << "not sent again";
}

TEST_F(AlertFaultsTest, KillNineMidSend) {
  Start();
  receiver_.SetDefault({.hang = true});
  json hook = Hook(receiver_.Url("/hook"));
  // The 20 s timeout keeps the sender blocked inside the send until it is killed.
  hook["timeout_ms"] = 20000;
  const std::string config = ConfigOption(hook);
  auto run = StartCli({config, "update"});
  ASSERT_TRUE(run);
  ASSERT_TRUE(WaitUntil([&] { return receiver_.Hanging(); }, 60s));
  run->Signal(SIGKILL);
  run->Wait(10s);
  receiver_.SetDefault({});
  receiver_.ReleaseHangs();

  // The killed sender's claim holds until its lease runs out; a run an hour later takes it over.
  const std::int64_t later = DateTime::Now().ToUnixSeconds().value_or(0) + 3600;
  // The rerun's clock is set an hour ahead; value_or(0) stands in for a clock that cannot be read.
  // Two requests in total: the one that hung and the one sent by the takeover.
  const CliResult rerun =
      Cli({config, "--now", FullTimestamp(*DateTime::FromUnixSeconds(later)), "update"});
  EXPECT_EQ(rerun.exit_code, 0) << rerun.err;
  EXPECT_EQ(receiver_.Requests().size(), 2u);
  ExpectEachStoredItemOnce();
}

TEST_F(AlertFaultsTest, TwoUpdatesAtOnceOnOneStore) {
  Start(3, 10);
  // A 5 ms pace makes the two runs overlap on the same store.
  pace_ms_ = 5;
  const std::string config = ConfigOption(Hook(receiver_.Url("/hook")));
  auto a = StartCli({config, "update"});
  auto b = StartCli({config, "update"});
  ASSERT_TRUE(a && b);
  const CliResult ra = a->Wait(90s);
  const CliResult rb = b->Wait(90s);
  // Both runs must succeed with no failed item add, and the overlap must still deliver each item
  // once.
  for (const CliResult* r : {&ra, &rb}) {
    EXPECT_EQ(r->exit_code, 0) << r->err;
    EXPECT_EQ(r->err.find("宝贝添加失败"), std::string::npos) << r->err;
  }
  ExpectEachStoredItemOnce();
}

}  // namespace
}  // namespace qinghe::testing
