// Message bodies, signatures, filters and size limits of the alert channels, without a network.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "notify/channel_json.h"
#include "notify/channel_kinds.h"
#include "notify/channel_send.h"
#include "notify/item_filter.h"
#include "notify/message_pages.h"
#include "notify/reply_check.h"
#include "notify/robot_messages.h"
#include "notify/robot_sign.h"
#include "notify_fixtures.h"

namespace qinghe {
namespace {

using nlohmann::json;
using test::SampleBatch;
using test::SampleItem;

// Reference values computed outside this code base (Python's hmac and base64) from the
// algorithms the robots document.
TEST(RobotSignTest, DingTalkAndFeishuMatchTheirDocumentedAlgorithms) {
  const std::string ding_secret =
      "SEC000000000000000000000000000000000000000000000000000000000000000";
  EXPECT_EQ(DingTalkSign(1700000000000, ding_secret),
            "mphPIqgjGbRzHPELpWQPiram3BEkrp9g5J866J8sMcg=");
  EXPECT_EQ(DingTalkSignedUrl("https://oapi.dingtalk.com/robot/send?access_token=abc",
                              1700000000000, ding_secret),
            "https://oapi.dingtalk.com/robot/send?access_token=abc&timestamp=1700000000000"
            "&sign=mphPIqgjGbRzHPELpWQPiram3BEkrp9g5J866J8sMcg%3D");
  // A URL without a query gets "?" added, so the signed part starts right after the host and port.
  EXPECT_EQ(DingTalkSignedUrl("http://127.0.0.1:1/robot", 1, "s").find("/robot?timestamp=1&sign="),
            std::string("http://127.0.0.1:1").size());
  // Feishu signs with a timestamp in seconds, where DingTalk uses milliseconds.
  EXPECT_EQ(FeishuSign(1700000000, "feishu-secret-abc"),
            "BNrkOVH4bA8eR8idZQa7kA3h/NvtShFdUuNud4zr1mw=");
}

// An empty list or nullopt means that filter part does not restrict anything, as the "no filter"
// row shows.
ChannelFilter Filter(std::vector<std::string> shops, std::optional<double> min_price,
                     std::optional<double> max_price, std::vector<std::string> keywords) {
  ChannelFilter filter;
  filter.shop_ids = std::move(shops);
  filter.min_price = min_price;
  filter.max_price = max_price;
  filter.keywords = std::move(keywords);
  return filter;
}

TEST(ItemFilterTest, ShopsPriceRangeAndKeywords) {
  const NotifyItem dress = SampleItem(1, "s1", "129.00", "夏季新款 Linen 连衣裙");
  const NotifyItem no_price = SampleItem(2, "s2", "", "连衣裙");
  struct Case {
    const char* what;
    ChannelFilter filter;
    // A reference: the rows point to dress and no_price, which outlive the array.
    const NotifyItem& item;
    bool passes;
  };
  const Case cases[] = {
      {"no filter", {}, dress, true},
      {"chosen shop", Filter({"s9", "s1"}, {}, {}, {}), dress, true},
      {"other shop", Filter({"s9"}, {}, {}, {}), dress, false},
      {"within range", Filter({}, 100, 129, {}), dress, true},
      {"below minimum", Filter({}, 129.5, {}, {}), dress, false},
      {"above maximum", Filter({}, {}, 99.99, {}), dress, false},
      {"price unknown fails a range", Filter({}, 0, {}, {}), no_price, false},
      {"price unknown without a range", Filter({"s2"}, {}, {}, {}), no_price, true},
      {"keyword hit", Filter({}, {}, {}, {"半身裙", "连衣裙"}), dress, true},
      {"keyword ignores ASCII case", Filter({}, {}, {}, {"linen"}), dress, true},
      {"keyword miss", Filter({}, {}, {}, {"衬衫"}), dress, false},
      {"all must hold", Filter({"s1"}, {}, 50, {"连衣裙"}), dress, false},
  };
  // All set parts must hold. In "all must hold", the shop and keyword match, but 129 is above the
  // maximum of 50.
  for (const Case& c : cases) EXPECT_EQ(PassesFilter(c.item, c.filter), c.passes) << c.what;

  const std::vector<NotifyItem> passed =
      FilterItems({dress, no_price, SampleItem(3, "s1")}, Filter({"s1"}, {}, {}, {}));
  ASSERT_EQ(passed.size(), 2u);
  EXPECT_EQ(passed[1].item_id, "1003");
}

TEST(ItemFilterTest, PricesAreReadFromStoredTexts) {
  // A currency sign and a thousands comma are skipped, a range gives its lower bound, and text
  // with no number gives nullopt.
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"129.00", 129.0}, {"¥ 59", 59.0},     {"1,299.5", 1299.5},
      {"59-89", 59.0},   {"", std::nullopt}, {"面议", std::nullopt},
  };
  for (const auto& [text, price] : cases) EXPECT_EQ(PriceOf(text), price) << text;
}

TEST(RobotMessagesTest, BodiesCarryEveryItemField) {
  const NotifyBatch batch = SampleBatch(
      {SampleItem(1, "s1", "99.00", "新款[限量]连衣裙"), SampleItem(2, "s1"), SampleItem(3, "s2")});
  const std::string headline = "店铺上新提醒：2 家店铺上新 3 件宝贝";

  // WeCom and DingTalk use markdown, Feishu uses a post with link elements, and the webhook gets
  // plain JSON fields.
  const json wecom = json::parse(WeComMessages(batch).bodies.at(0));
  EXPECT_EQ(wecom["msgtype"], "markdown");
  const std::string content = wecom["markdown"]["content"];
  EXPECT_NE(content.find(headline), std::string::npos);
  // Brackets in a title would end the link text early.
  EXPECT_NE(content.find("[新款【限量】连衣裙](https://item.taobao.com/item.htm?id=1001)"),
            std::string::npos);
  EXPECT_NE(content.find("¥99.00 · 青禾小店s1 · 2026-12-13 09:30:00"), std::string::npos);

  const json ding = json::parse(DingTalkMessages(batch).bodies.at(0));
  EXPECT_EQ(ding["msgtype"], "markdown");
  EXPECT_EQ(ding["markdown"]["title"], headline);
  EXPECT_NE(ding["markdown"]["text"].get<std::string>().find("id=1003"), std::string::npos);

  const json feishu = json::parse(FeishuMessages(batch).bodies.at(0));
  EXPECT_EQ(feishu["msg_type"], "post");
  const json& post = feishu["content"]["post"]["zh_cn"];
  EXPECT_EQ(post["title"], headline);
  ASSERT_EQ(post["content"].size(), 3u);
  EXPECT_EQ(post["content"][0][0]["tag"], "a");
  // Feishu carries the title in its own text element, so its brackets stay as they were.
  EXPECT_EQ(post["content"][0][0]["text"], "新款[限量]连衣裙");
  EXPECT_EQ(post["content"][0][0]["href"], "https://item.taobao.com/item.htm?id=1001");

  const json hook = json::parse(WebhookMessages(batch).bodies.at(0));
  EXPECT_EQ(hook["event"], "new_items");
  EXPECT_EQ(hook["run_time"], "2026-12-13 09:30:05");
  EXPECT_EQ(hook["part"], 1);
  EXPECT_EQ(hook["parts"], 1);
  EXPECT_EQ(hook["total_items"], 3);
  EXPECT_EQ(hook["left_out"], 0);
  // One entry per shop with its item count: items 1 and 2 are in s1, item 3 in s2.
  EXPECT_EQ(hook["shops"], json::parse(R"([{"id":"s1","name":"青禾小店s1","items":2},
                                          {"id":"s2","name":"青禾小店s2","items":1}])"));
  EXPECT_EQ(hook["items"][0], json::parse(R"({"id":"1001","title":"新款[限量]连衣裙",
      "shop_id":"s1","shop":"青禾小店s1","price":"99.00","first_seen":"2026-12-13 09:30:00",
      "url":"https://item.taobao.com/item.htm?id=1001"})"));
}

// Long titles (CJK, emoji, quotes that grow when escaped) in growing numbers: every message
// stays within its channel's limit, every item is either listed once or counted as left out,
// and the last message says how many were left out.
TEST(RobotMessagesTest, LargeAlertsAreSplitWithinEachLimit) {
  // Each channel gives its builder, its size limit, a message-count cap, and which part of a body
  // the limit applies to.
  struct Channel {
    const char* name;
    ChannelMessages (*build)(const NotifyBatch&);
    std::size_t limit;
    std::size_t max_messages;
    std::string (*measured)(const std::string& body);
  };
  const Channel channels[] = {
      {"wecom", &WeComMessages, kWeComContentLimit, kMaxRobotMessages,
       [](const std::string& b) {
         // WeCom's limit applies to the markdown content, not to the whole JSON body.
         return json::parse(b)["markdown"]["content"].get<std::string>();
       }},
      {"dingtalk", &DingTalkMessages, kDingTalkBodyLimit, kMaxRobotMessages,
       [](const std::string& b) { return b; }},
      {"feishu", &FeishuMessages, kFeishuBodyLimit - kFeishuSignRoom, kMaxRobotMessages,
       [](const std::string& b) { return b; }},
      {"webhook", &WebhookMessages, kWebhookBodyLimit, kMaxWebhookMessages,
       [](const std::string& b) { return b; }},
  };
  std::string long_title;
  // Forty repeats of a pattern with CJK text, an emoji of 4 UTF-8 bytes, and quotes that grow when
  // escaped in JSON.
  for (int i = 0; i < 40; ++i) long_title += "春装\"新品\"😀";
  for (const Channel& channel : channels) {
    for (int count : {1, 40, 400, 3000}) {
      std::vector<NotifyItem> items;
      for (int i = 0; i < count; ++i) {
        // i % 7 spreads the items over seven shops, s0 to s6.
        items.push_back(SampleItem(i, "s" + std::to_string(i % 7), "19.90", long_title));
      }
      const ChannelMessages messages = channel.build(SampleBatch(items));
      SCOPED_TRACE(std::string(channel.name) + " " + std::to_string(count));
      ASSERT_FALSE(messages.bodies.empty());
      EXPECT_LE(messages.bodies.size(), channel.max_messages);
      // No item is lost or counted twice: each one is either listed or left out.
      EXPECT_EQ(messages.items_listed + messages.items_left_out, static_cast<std::size_t>(count));
      std::size_t ids_seen = 0;
      for (const std::string& body : messages.bodies) {
        EXPECT_LE(channel.measured(body).size(), channel.limit);
        for (std::size_t at = body.find("item.htm?id="); at != std::string::npos;
             at = body.find("item.htm?id=", at + 1)) {
          ++ids_seen;
        }
      }
      // Each listed item's address appears once (the webhook also names it in "url").
      EXPECT_EQ(ids_seen, messages.items_listed);
      const std::string note = LeftOutNote(messages.items_left_out);
      // The left-out note sits in the last body exactly when some items were left out.
      EXPECT_EQ(messages.bodies.back().find(note) != std::string::npos,
                messages.items_left_out > 0);
      // At 3000 items, the robot channels must leave some out.
      if (count == 3000 && channel.max_messages == kMaxRobotMessages) {
        EXPECT_GT(messages.items_left_out, 0u);
      }
    }
  }
}

TEST(RobotMessagesTest, ShortenedTextStaysValidUtf8) {
  EXPECT_EQ(ShortenUtf8("abc", 3), "abc");
  // The limit counts bytes and includes the 3-byte ellipsis: 2 + 3 = 5 for "ab…".
  EXPECT_EQ(ShortenUtf8("abcdef", 5), "ab…");
  // "连衣裙" is 9 bytes; 7 leaves room for one character and the ellipsis only.
  EXPECT_EQ(ShortenUtf8("连衣裙", 7), "连…");
  // 8 bytes still cannot hold two characters plus the ellipsis, 6 + 3 = 9.
  EXPECT_EQ(ShortenUtf8("连衣裙", 8), "连…");
}

TEST(ReplyCheckTest, RobotsReportErrorsInsideHttp200) {
  struct Case {
    ChannelKind kind;
    int status;
    const char* body;
    bool ok;
    bool retry;
    const char* detail;
  };
  // Robots can report errors in a 200 body. For Feishu, both reply shapes with a zero code count
  // as success.
  const Case cases[] = {
      {ChannelKind::kWeCom, 200, R"({"errcode":0,"errmsg":"ok"})", true, false, ""},
      {ChannelKind::kWeCom, 200, R"({"errcode":93000,"errmsg":"invalid webhook url"})", false,
       false, "错误码 93000：invalid webhook url"},
      {ChannelKind::kDingTalk, 200, R"({"errcode":310000,"errmsg":"sign not match"})", false, false,
       "错误码 310000：sign not match"},
      {ChannelKind::kDingTalk, 200, "<html>gateway</html>", false, false, "应答中没有错误码"},
      {ChannelKind::kFeishu, 200, R"({"code":0,"msg":"success","data":{}})", true, false, ""},
      {ChannelKind::kFeishu, 200, R"({"StatusCode":0,"StatusMessage":"success"})", true, false, ""},
      {ChannelKind::kFeishu, 200, R"({"code":19021,"msg":"sign match fail"})", false, false,
       "错误码 19021：sign match fail"},
      {ChannelKind::kWebhook, 204, "", true, false, ""},
      {ChannelKind::kWebhook, 503, "", false, true, "HTTP 503"},
      {ChannelKind::kWeCom, 500, "", false, true, "HTTP 500"},
      {ChannelKind::kFeishu, 429, "", false, true, "HTTP 429"},
      {ChannelKind::kWebhook, 404, "", false, false, "HTTP 404"},
  };
  for (const Case& c : cases) {
    const ReplyVerdict verdict = ReadReply(c.kind, c.status, c.body);
    SCOPED_TRACE(c.body);
    EXPECT_EQ(verdict.ok, c.ok);
    EXPECT_EQ(verdict.retry, c.retry);
    // The ok rows expect an empty detail, which any detail contains, so those rows only check ok
    // and retry.
    EXPECT_NE(verdict.detail.find(c.detail), std::string::npos) << verdict.detail;
  }
}

TEST(ChannelConfigTest, FileTextRoundTripsAndRejectsMistakes) {
  NotifyConfig config;
  config.digest_hour = 9;
  ChannelConfig mail;
  mail.name = "邮件";
  mail.kind = ChannelKind::kEmail;
  mail.smtp_host = "smtp.example.com";
  mail.smtp_port = 465;
  mail.security = MailSecurity::kImplicitTls;
  mail.username = "u";
  mail.password = "p@ss";
  mail.mail_from = "a@example.com";
  mail.mail_to = {"b@example.com", "c@example.com"};
  mail.filter = Filter({"s1"}, 10, 99.5, {"裙"});
  config.channels = {test::TestChannel(ChannelKind::kDingTalk, "https://x/robot?access_token=t"),
                     mail};
  config.channels[0].secret = "SECabc";
  std::string error;
  // Writing the config as text and parsing it back must give an equal config, including the
  // filter, both channels and the secret.
  EXPECT_EQ(ParseNotifyConfig(NotifyConfigText(config, true), &error), config) << error;

  // Each bad text must fail, with an error that names the problem: a non-object, an hour of 24, an
  // unknown type, a number given as a string, and a repeated channel name.
  const std::pair<const char*, const char*> bad[] = {
      {"[]", "不是 JSON 对象"},
      {R"({"digest_hour": 24})", "digest_hour"},
      {R"({"channels": [{"name": "a", "type": "pager"}]})", "未知的通道类型"},
      {R"({"channels": [{"name": "a", "attempts": "3"}]})", "attempts"},
      {R"({"channels": [{"name": "a"}, {"name": "a"}]})", "通道名称重复"},
  };
  for (const auto& [text, message] : bad) {
    error.clear();
    EXPECT_FALSE(ParseNotifyConfig(text, &error)) << text;
    EXPECT_NE(error.find(message), std::string::npos) << error;
  }
}

// A key quoted on its own (an error message naming the token, not the address) is removed too.
TEST(ChannelConfigTest, RedactionRemovesAddressesAndTheirKeys) {
  const struct {
    ChannelKind kind;
    const char* url;
    const char* key;
  } cases[] = {
      {ChannelKind::kWeCom, "https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=wc-693a-91f0",
       "wc-693a-91f0"},
      {ChannelKind::kDingTalk, "https://oapi.dingtalk.com/robot/send?access_token=d7e1f00aa9",
       "d7e1f00aa9"},
      {ChannelKind::kFeishu, "https://open.feishu.cn/open-apis/bot/v2/hook/2f4c-88aa-17b3",
       "2f4c-88aa-17b3"},
  };
  for (const auto& c : cases) {
    ChannelConfig channel = test::TestChannel(c.kind, c.url);
    channel.secret = "SECsign-0042";
    // The key appears both alone and inside the URL, and the secret appears once, so all three
    // must be replaced.
    const std::string text =
        std::string("token ") + c.key + " at " + c.url + " signed " + "SECsign-0042";
    const std::string redacted = RedactSecrets(text, channel);
    EXPECT_EQ(redacted.find(c.key), std::string::npos) << redacted;
    EXPECT_EQ(redacted.find("SECsign-0042"), std::string::npos) << redacted;
    // The key, the whole URL and the secret are each replaced by "***".
    EXPECT_NE(redacted.find("token *** at *** signed ***"), std::string::npos) << redacted;
  }
  // Short path pieces are no keys and stay readable.
  const ChannelConfig hook = test::TestChannel(ChannelKind::kWebhook, "https://erp.example.com/h");
  // The one-letter path piece "h" is left in the text.
  EXPECT_EQ(RedactSecrets("HTTP 404 from h", hook), "HTTP 404 from h");
}

TEST(ChannelConfigTest, ProblemsThatStopSending) {
  ChannelConfig robot = test::TestChannel(ChannelKind::kWeCom, "");
  // A robot with no URL is refused, and so is an ftp address.
  EXPECT_EQ(ChannelProblem(robot), "缺少地址");
  robot.url = "ftp://x";
  EXPECT_NE(ChannelProblem(robot), "");
  robot.url = "https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=k";
  EXPECT_EQ(ChannelProblem(robot), "");

  ChannelConfig mail = test::TestChannel(ChannelKind::kEmail, "");
  mail.smtp_host = "smtp.example.com";
  mail.mail_from = "a@example.com";
  mail.mail_to = {"b@example.com"};
  // The mail channel is accepted with the security that TestChannel leaves and a remote host.
  EXPECT_EQ(ChannelProblem(mail), "");
  // A password never crosses the network in clear text, except to this machine.
  mail.security = MailSecurity::kPlain;
  // In plain mode, only a loopback host is accepted.
  EXPECT_EQ(ChannelProblem(mail), "不加密的邮件服务器只允许本机地址");
  mail.smtp_host = "127.0.0.1";
  EXPECT_EQ(ChannelProblem(mail), "");
}

}  // namespace
}  // namespace qinghe
