// The fault knobs: set per request through /__sim/faults, or from the start by --fault.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>

#include "sim_test_util.h"

namespace qinghe::sim_test {
namespace {

// Fixture over the simulator held in sim_. SetUp clears every fault rule, so each test starts with
// no knobs on, whatever an earlier test left behind.
class FaultsTest : public testing::MarketSimSuite<FaultsTest> {
 public:
  static std::vector<std::string> SimArgs() { return {"--seed", "3"}; }

 protected:
  void SetUp() override {
    ASSERT_NE(sim_, nullptr);
    // Uncounted rules, such as those in RulesAreLimitedByPathAndCount, stay until cleared. Without
    // this step they would hit the first requests of the next test.
    ASSERT_TRUE(control().ClearFaults());
  }

  static testing::MarketSimControl control() { return sim_->Control(); }

  // Returns a reference into the data set to the first shop whose special field is "big". When no
  // shop is marked, it throws, so the calling test fails instead of reading a null JSON value.
  static const nlohmann::json& BigShop() {
    for (const auto& shop : sim_->Dataset()["shops"]) {
      if (shop["special"] == "big") return shop;
    }
    throw std::runtime_error("no big shop");
  }
};

// Each single-use rule must change exactly the request it hits; the same request made right after
// must answer normally again.
TEST_F(FaultsTest, EachKnobChangesTheNextAnswerOnly) {
  auto client = Client(sim_->port());
  const Session session = FetchToken(client);
  const auto& shop = BigShop();
  const std::string first_item = shop["items"][0]["itemId"];
  // list asks for page 1 of the big shop, details for its first item, token posts to the token
  // path with empty t and sign, and picture fetches a thumbnail of the first item.
  auto list = [&] { return Send(client, Call(session, ListData(shop["id"], 1))); };
  auto details = [&] { return Send(client, Call(session, DetailsData(first_item), kDetailsPath)); };
  auto token = [&] {
    return client.Post(std::string(kTokenPath) + "?jsv=2.4.0&appKey=30691825&t=&sign=", "",
                       "application/x-www-form-urlencoded");
  };
  auto picture = [&] { return client.Get("/pic/item/" + first_item + ".jpg_50x50.jpg"); };
  // Baseline taken before any rule is added. truncate expects half of it, huge expects it plus the
  // padding, and the last line checks that no rule leaked.
  const size_t normal_size = list()->body.size();

  // kind names the rule and value its optional number; only huge uses one. request is the call the
  // rule should hit, and check states what the faulty answer must look like.
  struct Case {
    const char* kind;
    std::optional<int64_t> value;
    std::function<httplib::Result()> request;
    std::function<void(const httplib::Result&)> check;
  };
  const Case cases[] = {
      {"http500", {}, list, [](const httplib::Result& r) { EXPECT_EQ(r->status, 500); }},
      {"non-jsonp",
       {},
       details,
       [](const httplib::Result& r) {
         EXPECT_EQ(r->status, 200);
         EXPECT_EQ(r->body.find("mtopjson"), std::string::npos);
       }},
      {"truncate",
       {},
       list,
       [&](const httplib::Result& r) {
         // Integer division: a 1001-byte normal body expects a 500-byte truncated one. The cut
         // leaves the JSONP prefix but breaks the JSON, so RetText finds nothing.
         EXPECT_EQ(r->body.size(), normal_size / 2);
         EXPECT_TRUE(r->body.starts_with("mtopjsonp1("));
         EXPECT_TRUE(RetText(r->body).empty());  // no longer parses
       }},
      {"huge", 3 << 20, list,
       [&](const httplib::Result& r) {
         // 3 << 20 is 3145728 bytes added on top of the normal body. RetText still reads success,
         // so the padding does not break parsing.
         EXPECT_EQ(r->body.size(), normal_size + (3u << 20));
         EXPECT_EQ(RetText(r->body), "SUCCESS::调用成功");  // padding is JSON whitespace
       }},
      {"token-empty",
       {},
       list,
       [](const httplib::Result& r) {
         EXPECT_EQ(RetText(r->body), "FAIL_SYS_TOKEN_EMPTY::令牌为空");
       }},
      {"token-expired",
       {},
       details,
       [](const httplib::Result& r) {
         EXPECT_EQ(RetText(r->body), "FAIL_SYS_TOKEN_EXOIRED::令牌过期");
         EXPECT_EQ(r->body.find("令牌为空"), std::string::npos);
         EXPECT_EQ(r->body.find("非法请求"), std::string::npos);
         // The expired-token answer still sets two cookies.
         EXPECT_EQ(SetCookies(*r).size(), 2u);
       }},
      {"rate-limit",
       {},
       list,
       [](const httplib::Result& r) {
         EXPECT_EQ(RetText(r->body), "FAIL_SYS_TRAFFIC_LIMIT::哎哟喂,被挤爆啦,请稍后重试!");
         // The callback name follows the request kind: list calls use mtopjsonp1 and details calls
         // mtopjsonp3, as the flow-limit case shows.
         EXPECT_NE(r->body.find("mtopjsonp1("), std::string::npos);
       }},
      {"flow-limit",
       {},
       details,
       [](const httplib::Result& r) {
         EXPECT_EQ(RetText(r->body), "FAIL_SYS_FLOWLIMIT::哎哟喂,被挤爆啦,请稍后重试!");
         EXPECT_NE(r->body.find("mtopjsonp3("), std::string::npos);
       }},
      {"session-expired",
       {},
       list,
       [](const httplib::Result& r) {
         EXPECT_TRUE(RetText(r->body).starts_with("FAIL_SYS_SESSION_EXPIRED"));
       }},
      {"no-token-cookie",
       {},
       token,
       [](const httplib::Result& r) {
         // The token request itself still succeeds; only its cookies are withheld.
         EXPECT_EQ(r->status, 200);
         EXPECT_TRUE(SetCookies(*r).empty());
       }},
      {"not-image",
       {},
       picture,
       [](const httplib::Result& r) {
         // Status and Content-Type claim a JPEG while the body is HTML.
         EXPECT_EQ(r->status, 200);
         EXPECT_EQ(r->get_header_value("Content-Type"), "image/jpeg");
         EXPECT_TRUE(r->body.starts_with("<html>"));
       }},
      {"emoji-title",
       {},
       list,
       [](const httplib::Result& r) {
         // The payload must still parse as JSON while the first row's title carries an emoji and a
         // Hangul character.
         const auto answer = nlohmann::json::parse(JsonpPayload(r->body));
         const std::string title = answer["data"]["list"][0]["firstItem"]["title"];
         EXPECT_NE(title.find("😀"), std::string::npos);
         EXPECT_NE(title.find("한"), std::string::npos);
       }},
  };
  // SCOPED_TRACE tags every failure with the kind. Each rule is added with no value unless the
  // case gives one, no path and a count of 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ASSERT_TRUE(control().AddFault(c.kind, c.value, "", 1));
    const auto faulty = c.request();
    ASSERT_TRUE(faulty);
    c.check(faulty);
    // Counted rules are used up by the request they hit.
    EXPECT_TRUE(control().Faults().empty());
    // Repeating the identical request proves the fault did not stick.
    const auto normal = c.request();
    ASSERT_TRUE(normal);
    EXPECT_EQ(normal->status, 200);
  }
  // After all cases the list answer has its original size again.
  EXPECT_EQ(list()->body.size(), normal_size);
}

// reset and short-body break the connection itself, so httplib returns an error Result instead of
// a status. The rules are limited to /pic/.
TEST_F(FaultsTest, ConnectionFaultsFailTheTransfer) {
  for (const char* kind : {"reset", "short-body"}) {
    SCOPED_TRACE(kind);
    ASSERT_TRUE(control().AddFault(kind, {}, "/pic/", 1));
    auto client = Client(sim_->port());
    const auto failed = client.Get("/pic/shop/0.jpg");
    // If an answer did arrive, the message shows its body size.
    EXPECT_FALSE(failed) << (failed ? failed->body.size() : 0);
    // A fresh client is used because the first connection was broken by the fault.
    auto again = Client(sim_->port());
    const auto ok = again.Get("/pic/shop/0.jpg");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
  }
}

// A 300 ms latency rule on /ruanjian/, used once.
TEST_F(FaultsTest, LatencyDelaysTheAnswer) {
  ASSERT_TRUE(control().AddFault("latency", 300, "/ruanjian/", 1));
  auto client = Client(sim_->port());
  const auto start = std::chrono::steady_clock::now();
  const auto res = client.Get("/ruanjian/sxjk.html");
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  // A lower bound only: the simulator slept at least this long before answering.
  EXPECT_GE(waited, std::chrono::milliseconds(300));
}

TEST_F(FaultsTest, ListShapeFaults) {
  auto client = Client(sim_->port());
  const Session session = FetchToken(client);
  const auto& shop = BigShop();
  // Fetches one list page with the cursor of the previous page's last item and parses its JSONP
  // payload.
  auto page = [&](int number, const std::string& last_id, const std::string& last_time) {
    const auto res = Send(client, Call(session, ListData(shop["id"], number, last_id, last_time)));
    return nlohmann::json::parse(JsonpPayload(res->body));
  };

  // Page 2 repeats page 1.
  ASSERT_TRUE(control().AddFault("page-repeat"));
  const auto first = page(1, "", "");
  const auto ids = ListIds(first);
  // Page 2 is asked for with page 1's last item (the last row's secondItem) as the cursor, yet it
  // must return the same ids.
  const auto repeated = page(2, ids.back(), first["data"]["list"].back()["secondItem"]["time"]);
  EXPECT_EQ(ListIds(repeated), ids);
  // Cleared so page-repeat cannot disturb the walk below.
  ASSERT_TRUE(control().ClearFaults());

  // A full page with more to follow ends on a row without secondItem; the item it would have
  // held opens the next page, so a walk that continues after the last item read loses nothing.
  ASSERT_TRUE(control().AddFault("no-second-item"));
  std::vector<std::string> walked;
  std::string last_id;
  std::string last_time;
  // At most 20 pages, stopping at the first empty one, so the loop ends even if the simulator
  // keeps answering.
  for (int number = 1; number <= 20; ++number) {
    const auto answer = page(number, last_id, last_time);
    const auto& rows = answer["data"]["list"];
    if (rows.empty()) break;
    if (answer["data"]["hasMore"] == true) {
      EXPECT_FALSE(rows.back().contains("secondItem")) << number;
    }
    for (const auto& id : ListIds(answer)) walked.push_back(id);
    // The cursor comes from the last item actually present: secondItem when there is one, else
    // firstItem. The dropped item is then asked for again on the next page.
    const auto& last =
        rows.back().contains("secondItem") ? rows.back()["secondItem"] : rows.back()["firstItem"];
    last_id = last["itemId"];
    last_time = last["time"];
  }
  std::vector<std::string> expected;
  for (const auto& item : shop["items"]) expected.push_back(item["itemId"]);
  // The walk must give every item of the shop, in data-set order, with no loss and no repeat.
  EXPECT_EQ(walked, expected);
}

TEST_F(FaultsTest, RulesAreLimitedByPathAndCount) {
  // Two uses, limited to paths matching /ruanjian/sxjk1. remaining goes 2, 1, and then the rule is
  // removed, so the third matching request answers 200.
  ASSERT_TRUE(control().AddFault("http500", {}, "/ruanjian/sxjk1", 2));
  auto client = Client(sim_->port());
  EXPECT_EQ(client.Get("/ruanjian/sxjk.html")->status, 200);  // other path
  EXPECT_EQ(client.Get("/ruanjian/sxjk1.html")->status, 500);
  ASSERT_EQ(control().Faults().size(), 1u);
  EXPECT_EQ(control().Faults()[0]["remaining"], 1);
  EXPECT_EQ(client.Get("/ruanjian/sxjk1.html")->status, 500);
  EXPECT_EQ(client.Get("/ruanjian/sxjk1.html")->status, 200);

  // Without a count a rule stays until cleared; a kind that does not fit a request leaves it
  // alone (not-image never touches a page).
  ASSERT_TRUE(control().AddFault("not-image"));
  ASSERT_TRUE(control().AddFault("http500", {}, "/pic/"));
  // Neither rule touches the page: not-image does not fit it, and http500 is limited to /pic/.
  EXPECT_EQ(client.Get("/ruanjian/sxjk.html")->status, 200);
  EXPECT_EQ(client.Get("/pic/shop/1.png")->status, 500);
  // A rule without a count fires on every matching request until ClearFaults.
  EXPECT_EQ(client.Get("/pic/shop/1.png")->status, 500);
  ASSERT_TRUE(control().ClearFaults());
  EXPECT_EQ(client.Get("/pic/shop/1.png")->status, 200);

  // A rule that does not parse is refused.
  EXPECT_FALSE(control().AddFault("no-such-fault"));
  // A count of 0 is refused like an unknown kind.
  EXPECT_FALSE(control().AddFault("latency", {}, "", 0));
}

// Sends `head` (a request without body) as it is and returns the whole answer; a ten-second
// receive limit bounds the wait.
std::string RawExchange(int port, const std::string& head) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // On socket failure the answer is empty, so callers' starts_with checks fail.
  if (fd < 0) return {};
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  // With SO_RCVTIMEO set, recv returns -1 after ten silent seconds, which ends the read loop
  // below.
  timeval limit{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string answer;
  // Reading starts only after a connect and a send of the whole head. Otherwise the answer stays
  // empty.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::send(fd, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size())) {
    char buffer[4096];
    // Reads until the peer closes (recv returns 0) or an error. This needs the Connection: close
    // that callers put in the head.
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, n);
  }
  ::close(fd);
  return answer;
}

TEST_F(FaultsTest, TheQueryFormAddsARuleAsTheFormBodyDoes) {
  // As curl -X POST sends it: the rule in the query, no body and no Content-Length.
  const auto post = [](const std::string& target) {
    return RawExchange(
        sim_->port(),
        "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  };
  // Kind, path and count given as query fields.
  const std::string added = post("/__sim/faults?kind=http500&path=/ruanjian/sxjk1&count=1");
  EXPECT_TRUE(added.starts_with("HTTP/1.1 200")) << added;
  ASSERT_EQ(control().Faults().size(), 1u);
  EXPECT_EQ(control().Faults()[0]["kind"], "http500");
  EXPECT_EQ(control().Faults()[0]["path"], "/ruanjian/sxjk1");
  // A query with the kind itself as the key and its value is accepted as well and adds a second
  // rule.
  EXPECT_EQ(post("/__sim/faults?latency=5").find("HTTP/1.1 200"), 0u);
  EXPECT_EQ(control().Faults().size(), 2u);

  // The same through an HTTP client that sends an empty body with its length.
  auto client = Client(sim_->port());
  // httplib sends the empty body with Content-Length: 0, the other way a bodyless POST can arrive.
  const auto with_length = client.Post("/__sim/faults?kind=not-image", "", "text/plain");
  ASSERT_TRUE(with_length);
  EXPECT_EQ(with_length->status, 200) << with_length->body;
  EXPECT_EQ(control().Faults().size(), 3u);

  // A refused rule says why, in either form.
  for (const std::string& answer :
       {post("/__sim/faults?kind=no-such-fault"), post("/__sim/faults?kind=latency&count=0")}) {
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 400")) << answer;
    // The body follows the blank line that ends the headers. Parsing without exceptions turns bad
    // JSON into a discarded value, which fails is_object instead of throwing.
    const std::size_t body = answer.find("\r\n\r\n");
    ASSERT_NE(body, std::string::npos) << answer;
    const auto why = nlohmann::json::parse(answer.substr(body + 4), nullptr, false);
    ASSERT_TRUE(why.is_object()) << answer;
    EXPECT_FALSE(why.value("error", "").empty()) << answer;
  }
  // The form-body route must refuse too, and its error names the unknown kind.
  const auto refused =
      client.Post("/__sim/faults", "kind=no-such-fault", "application/x-www-form-urlencoded");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 400);
  EXPECT_NE(refused->body.find("unknown fault kind: no-such-fault"), std::string::npos)
      << refused->body;

  // Clearing without a body works too.
  EXPECT_TRUE(
      RawExchange(sim_->port(),
                  "DELETE /__sim/faults HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
          .starts_with("HTTP/1.1 200"));
  EXPECT_TRUE(control().Faults().empty());
}

// Starts its own simulator. The first --fault is a bare kind; the second uses the query form with
// kind, value and path.
TEST(FaultFlagTest, FaultsGivenAtStartApplyToEveryRequest) {
  auto sim = testing::MarketSim::Start(
      {"--fault", "token-empty", "--fault", "kind=latency&value=1&path=/h5/"});
  ASSERT_NE(sim, nullptr);
  auto client = Client(sim->port());
  const Session session = FetchToken(client);
  // token-empty does not stop FetchToken from getting a token; only the list calls below are
  // refused.
  ASSERT_FALSE(session.token.empty());
  const auto shop = testing::MarketSimControl(sim->port()).Dataset()["shops"][0];
  // Three refusals in a row show that start-up rules have no count.
  for (int i = 0; i < 3; ++i) {
    const auto res = Send(client, Call(session, ListData(shop["id"], 1)));
    ASSERT_TRUE(res);
    EXPECT_EQ(RetText(res->body), "FAIL_SYS_TOKEN_EMPTY::令牌为空");
  }
  // Both rules are still listed after use.
  EXPECT_EQ(testing::MarketSimControl(sim->port()).Faults().size(), 2u);
}

}  // namespace
}  // namespace qinghe::sim_test
