// Sending to the robots and a webhook on a loopback receiver: signatures as the robots check
// them, retries, error codes, and a channel that never answers.
#include <gtest/gtest.h>

#include <mutex>

#include <nlohmann/json.hpp>

#include "notify/channel_send.h"
#include "notify/notify_dispatcher.h"
#include "notify/robot_sign.h"
#include "notify_fixtures.h"
#include "robot_receiver.h"

namespace qinghe {
namespace {

using nlohmann::json;
using test::CannedAnswer;
using test::RobotReceiver;
using test::SampleBatch;
using test::SampleItem;
using test::TestChannel;

constexpr std::chrono::seconds kWait{10};

SendOptions FixedClock(std::int64_t ms) {
  SendOptions options;
  options.clock_ms = [ms] { return ms; };
  return options;
}

TEST(ChannelSendTest, EachRobotReceivesItsFormatAtItsAddress) {
  RobotReceiver receiver;
  const NotifyBatch batch = SampleBatch({SampleItem(1), SampleItem(2, "s2")});

  receiver.SetDefault({200, R"({"errcode":0,"errmsg":"ok"})"});
  const ChannelResult wecom = SendToChannel(
      TestChannel(ChannelKind::kWeCom, receiver.Url("/cgi-bin/webhook/send?key=wk-123")), batch,
      {});
  EXPECT_TRUE(wecom.ok) << wecom.detail;
  EXPECT_EQ(wecom.messages, 1u);
  EXPECT_EQ(wecom.items, 2u);

  receiver.SetDefault({200, R"({"code":0,"msg":"success","data":{}})"});
  const ChannelResult feishu = SendToChannel(
      TestChannel(ChannelKind::kFeishu, receiver.Url("/open-apis/bot/v2/hook/fs-hook-1")), batch,
      {});
  EXPECT_TRUE(feishu.ok) << feishu.detail;

  receiver.SetDefault({204, ""});
  const ChannelResult hook =
      SendToChannel(TestChannel(ChannelKind::kWebhook, receiver.Url("/hooks/new")), batch, {});
  EXPECT_TRUE(hook.ok) << hook.detail;

  const std::vector<test::ReceivedRequest> requests = receiver.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].path, "/cgi-bin/webhook/send");
  EXPECT_EQ(requests[0].query.at("key"), "wk-123");
  EXPECT_EQ(json::parse(requests[0].body)["msgtype"], "markdown");
  EXPECT_EQ(requests[1].path, "/open-apis/bot/v2/hook/fs-hook-1");
  EXPECT_EQ(json::parse(requests[1].body)["msg_type"], "post");
  // Unsigned: no signature members.
  EXPECT_FALSE(json::parse(requests[1].body).contains("sign"));
  EXPECT_EQ(json::parse(requests[2].body)["items"].size(), 2u);
}

TEST(ChannelSendTest, SignedRobotsCarryTheDocumentedSignature) {
  RobotReceiver receiver;
  const NotifyBatch batch = SampleBatch({SampleItem(1)});

  ChannelConfig ding =
      TestChannel(ChannelKind::kDingTalk, receiver.Url("/robot/send?access_token=dt-1"));
  ding.secret = "SEC000000000000000000000000000000000000000000000000000000000000000";
  EXPECT_TRUE(SendToChannel(ding, batch, FixedClock(1700000000000)).ok);

  receiver.SetDefault({200, R"({"code":0,"msg":"success"})"});
  ChannelConfig feishu = TestChannel(ChannelKind::kFeishu, receiver.Url("/hook/fs-2"));
  feishu.secret = "feishu-secret-abc";
  EXPECT_TRUE(SendToChannel(feishu, batch, FixedClock(1700000000999)).ok);

  const std::vector<test::ReceivedRequest> requests = receiver.Requests();
  ASSERT_EQ(requests.size(), 2u);
  // DingTalk: the query as the robot reads it, the sign URL-decoded by the server.
  EXPECT_EQ(requests[0].query.at("access_token"), "dt-1");
  EXPECT_EQ(requests[0].query.at("timestamp"), "1700000000000");
  EXPECT_EQ(requests[0].query.at("sign"), "mphPIqgjGbRzHPELpWQPiram3BEkrp9g5J866J8sMcg=");
  // Feishu: seconds, in the body.
  const json body = json::parse(requests[1].body);
  EXPECT_EQ(body["timestamp"], "1700000000");
  EXPECT_EQ(body["sign"], "BNrkOVH4bA8eR8idZQa7kA3h/NvtShFdUuNud4zr1mw=");
  EXPECT_EQ(body["msg_type"], "post");
}

TEST(ChannelSendTest, ServerErrorIsRetriedOnceThenSucceeds) {
  RobotReceiver receiver;
  receiver.Queue({{500, "busy"}});
  const ChannelConfig channel = TestChannel(ChannelKind::kWeCom, receiver.Url("/send?key=k1"));
  const ChannelResult result = SendToChannel(channel, SampleBatch({SampleItem(1)}), {});
  EXPECT_TRUE(result.ok) << result.detail;
  EXPECT_EQ(result.attempts, 2);
  EXPECT_EQ(receiver.Requests().size(), 2u);
  EXPECT_EQ(receiver.Requests()[0].body, receiver.Requests()[1].body);
  EXPECT_EQ(ResultLine(channel, result), "通知「测试群」(wecom)：已发送 1 条消息，1 件宝贝");
}

TEST(ChannelSendTest, ErrorCodesAndClientErrorsAreReportedWithoutRetry) {
  struct Case {
    ChannelKind kind;
    CannedAnswer answer;
    const char* line;
  };
  const Case cases[] = {
      {ChannelKind::kDingTalk,
       {200, R"({"errcode":310000,"errmsg":"keywords not in content"})"},
       "通知「测试群」(dingtalk) 发送失败：错误码 310000：keywords not in content"},
      {ChannelKind::kFeishu,
       {200, R"({"code":19021,"msg":"sign match fail or timestamp is not within one hour"})"},
       "通知「测试群」(feishu) 发送失败：错误码 19021：sign match fail or timestamp is not within "
       "one hour"},
      {ChannelKind::kWebhook, {404, "no such hook"}, "通知「测试群」(webhook) 发送失败：HTTP 404"},
  };
  for (const Case& c : cases) {
    RobotReceiver receiver;
    receiver.SetDefault(c.answer);
    const ChannelConfig channel = TestChannel(c.kind, receiver.Url("/robot"));
    const ChannelResult result = SendToChannel(channel, SampleBatch({SampleItem(1)}), {});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(receiver.Requests().size(), 1u);
    EXPECT_EQ(ResultLine(channel, result), c.line);
  }
}

TEST(ChannelSendTest, ItemsOutsideTheFilterAreNotSent) {
  RobotReceiver receiver;
  ChannelConfig channel = TestChannel(ChannelKind::kWeCom, receiver.Url("/send"));
  channel.filter.keywords = {"衬衫"};
  const ChannelResult result = SendToChannel(channel, SampleBatch({SampleItem(1)}), {});
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.items, 0u);
  EXPECT_TRUE(receiver.Requests().empty());
  EXPECT_EQ(ResultLine(channel, result), "通知「测试群」(wecom)：没有符合筛选条件的宝贝，未发送");

  // Only the passing item is in the message.
  channel.filter.keywords = {"连衣裙 2"};
  EXPECT_TRUE(SendToChannel(channel, SampleBatch({SampleItem(1), SampleItem(2)}), {}).ok);
  ASSERT_EQ(receiver.Requests().size(), 1u);
  EXPECT_EQ(receiver.Requests()[0].body.find("id=1001"), std::string::npos);
  EXPECT_NE(receiver.Requests()[0].body.find("id=1002"), std::string::npos);
}

// The dead channel's request is still held unanswered by its receiver while Submit has long
// returned and the live channel has its message: the caller is not held up and one channel
// does not wait for another.
TEST(NotifyDispatcherTest, ChannelThatNeverAnswersHoldsUpNobody) {
  RobotReceiver dead;
  dead.SetDefault({.hang = true});
  RobotReceiver live;
  std::mutex lines_mutex;
  std::vector<std::string> lines;
  NotifyDispatcher dispatcher(nullptr, [&](const std::string& line) {
    std::lock_guard lock(lines_mutex);
    lines.push_back(line);
  });

  NotifyJob job;
  job.kind = NotifyJob::Kind::kTest;
  ChannelConfig dead_channel = TestChannel(ChannelKind::kWebhook, dead.Url("/dead"), "死通道");
  dead_channel.timeout_ms = 500;
  dead_channel.attempts = 1;
  job.channels = {dead_channel, TestChannel(ChannelKind::kWeCom, live.Url("/live"), "活通道")};
  dispatcher.Submit(job);

  ASSERT_TRUE(live.WaitForRequests(1, kWait));
  ASSERT_TRUE(dead.WaitForRequests(1, kWait));
  EXPECT_TRUE(dead.Hanging());
  // The job ends by the dead channel's own time-out while its receiver still holds the request.
  ASSERT_TRUE(dispatcher.WaitIdle(kWait));
  EXPECT_TRUE(dead.Hanging());
  dead.ReleaseHangs();

  std::lock_guard lock(lines_mutex);
  ASSERT_EQ(lines.size(), 2u);
  std::sort(lines.begin(), lines.end());
  // Sent but never answered: it may have arrived, and is not reported as a plain failure.
  EXPECT_EQ(lines[0],
            "通知「死通道」(webhook)：可能已送达（没有应答（超时）），1 条消息，1 件宝贝；"
            "消息编号不变，对方可据此去重");
  EXPECT_EQ(lines[1], "通知「活通道」(wecom)：已发送 1 条消息，1 件宝贝");
}

TEST(NotifyDispatcherTest, StopEndsAHangingChannelAndTheBackOff) {
  RobotReceiver dead;
  dead.SetDefault({.hang = true});
  auto dispatcher = std::make_unique<NotifyDispatcher>(nullptr, nullptr);
  NotifyJob job;
  job.kind = NotifyJob::Kind::kTest;
  ChannelConfig channel = TestChannel(ChannelKind::kWebhook, dead.Url("/dead"));
  channel.timeout_ms = 60000;
  channel.attempts = 5;
  channel.backoff_ms = 60000;
  job.channels = {channel};
  dispatcher->Submit(job);
  ASSERT_TRUE(dead.WaitForRequests(1, kWait));
  // Destroying stops the transfer and joins; without the stop this would wait minutes and the
  // test would run into ctest's time-out.
  dispatcher.reset();
  EXPECT_EQ(dead.Requests().size(), 1u);
}

}  // namespace
}  // namespace qinghe
