// The gateway refusals and broken answers the fault knobs put on: challenges, redirects,
// limits, application keys, gone items, bad titles, impossible list lengths; and the rule
// field after=N.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "sim_test_util.h"

namespace qinghe::sim_test {
namespace {

// Ret text of a normal answer, compared by many checks below.
constexpr std::string_view kSuccess = "SUCCESS::调用成功";

nlohmann::json Payload(const httplib::Result& r) {
  // Parsing without exceptions: a body that is not JSON gives a discarded value, so the checks
  // fail instead of the test throwing.
  return nlohmann::json::parse(JsonpPayload(r->body), nullptr, false);
}

// The inner document of a details answer (data.apiStack[0].value).
nlohmann::json InnerDetails(const nlohmann::json& answer) {
  // apiStack[0].value holds a JSON document as a string, so it is parsed a second time.
  // get<std::string> throws if the field is not a string.
  return nlohmann::json::parse(answer["data"]["apiStack"][0]["value"].get<std::string>(), nullptr,
                               false);
}

// Fixture over the simulator in sim_. It picks one regular shop for all tests and clears fault
// rules before each test.
class GatewayKnobsTest : public testing::MarketSimSuite<GatewayKnobsTest> {
 public:
  static std::vector<std::string> SimArgs() { return {"--seed", "5"}; }

 protected:
  // Picks the first shop with an empty special field and at least two items, since tests use
  // item(0) and item(1). Without a simulator shop_ stays null, and SetUp fails every test.
  static void SetUpTestSuite() {
    MarketSimSuite::SetUpTestSuite();
    if (!sim_) return;
    for (const auto& shop : sim_->Dataset()["shops"]) {
      if (shop["special"].get<std::string>().empty() && shop["items"].size() >= 2) {
        shop_ = &shop;
        break;
      }
    }
  }
  static void TearDownTestSuite() {
    // shop_ is reset before the base teardown so it does not outlive the suite.
    shop_ = nullptr;
    MarketSimSuite::TearDownTestSuite();
  }
  void SetUp() override {
    ASSERT_NE(sim_, nullptr);
    ASSERT_NE(shop_, nullptr);
    ASSERT_TRUE(control().ClearFaults());
  }

  static testing::MarketSimControl control() { return sim_->Control(); }
  // Callers only pass 0 and 1, which the shop chosen in SetUpTestSuite always has.
  static const nlohmann::json& item(size_t i) { return (*shop_)["items"][i]; }
  static std::string item_id(size_t i) { return item(i)["itemId"]; }

  // A regular shop of the data set with two items or more.
  static inline const nlohmann::json* shop_ = nullptr;
};

TEST_F(GatewayKnobsTest, EachKnobGivesItsAnswer) {
  auto client = Client(sim_->port());
  const Session session = FetchToken(client);
  const std::string origin = sim_->BaseUrl();
  // Numeric form of the first item's id, the value the item rules need.
  const int64_t item0 = std::stoll(item_id(0));
  auto list = [&] { return Send(client, Call(session, ListData((*shop_)["id"], 1))); };
  auto details = [&] { return Send(client, Call(session, DetailsData(item_id(0)), kDetailsPath)); };
  // Searches for the shop's name with every byte percent-encoded.
  auto search = [&] {
    return client.Get(std::string(kSearchPath) +
                      "?q=" + UrlEncodeAll((*shop_)["name"].get<std::string>()));
  };
  // A punish address on the simulator's own origin: the given path, then an x5secdata query,
  // ending in &x5step=1.
  auto is_punish_url = [&](const std::string& url, std::string_view path) {
    return url.starts_with(origin + std::string(path) + "?x5secdata=") &&
           url.ends_with("&x5step=1");
  };
  // A refusal starts with the request's callback, carries the given ret text and an empty data
  // object, and sets no cookie.
  auto expect_refusal = [](const httplib::Result& r, std::string_view callback,
                           std::string_view ret) {
    EXPECT_TRUE(r->body.starts_with(callback)) << r->body.substr(0, 80);
    EXPECT_EQ(RetText(r->body), ret);
    EXPECT_EQ(Payload(r)["data"], nlohmann::json::object());
    EXPECT_TRUE(SetCookies(*r).empty());
  };
  // The two titles of a bad-utf8-title answer: the 0xFF byte is inside, and the answer is
  // valid JSON once that byte is taken out.
  auto expect_bad_byte_title = [](const httplib::Result& r, const std::string& title) {
    // The expected bytes: "新品", the raw 0xFF byte, "上市", then the item's title.
    const std::string marked =
        "新品\xFF"
        "上市" +
        title;
    EXPECT_NE(r->body.find(marked), std::string::npos);
    const std::string payload = JsonpPayload(r->body);
    // nlohmann rejects invalid UTF-8 inside strings, so the payload does not pass.
    EXPECT_FALSE(nlohmann::json::accept(payload));
    std::string cleaned = payload;
    // Removing every 0xFF byte must leave valid JSON with the joined title.
    std::erase(cleaned, '\xFF');
    EXPECT_TRUE(nlohmann::json::accept(cleaned));
    EXPECT_NE(cleaned.find("新品上市" + title), std::string::npos);
  };

  struct Case {
    const char* kind;
    std::optional<int64_t> value;
    std::function<httplib::Result()> request;
    std::function<void(const httplib::Result&)> check;
    // Set for kinds whose answer persists after the rule is used up.
    bool raises_challenge = false;
  };
  const Case cases[] = {
      {"challenge",
       {},
       list,
       [&](const httplib::Result& r) {
         EXPECT_EQ(r->status, 200);
         EXPECT_TRUE(r->body.starts_with("mtopjsonp1("));
         EXPECT_EQ(RetText(r->body), "FAIL_SYS_USER_VALIDATE::哎哟喂,被挤爆啦,请稍后重试!");
         EXPECT_TRUE(is_punish_url(Payload(r)["data"]["url"], "/punish"));
       },
       true},
      {"rgv587",
       {},
       details,
       [&](const httplib::Result& r) {
         EXPECT_EQ(r->status, 200);
         // rgv587 answers bare JSON, not JSONP: no callback, no ret, only the flag and a punish
         // address.
         EXPECT_TRUE(r->get_header_value("Content-Type").starts_with("application/json"));
         EXPECT_EQ(r->body.find("mtopjsonp"), std::string::npos);
         const auto answer = nlohmann::json::parse(r->body, nullptr, false);
         EXPECT_EQ(answer["rgv587_flag"], "sm");
         EXPECT_FALSE(answer.contains("ret"));
         EXPECT_TRUE(is_punish_url(answer["url"], "/_____tmd_____/punish")) << r->body;
       },
       true},
      {"punish-redirect",
       {},
       list,
       [&](const httplib::Result& r) {
         // The punish redirect sets exactly one cookie, tfstk, scoped to the whole site.
         EXPECT_EQ(r->status, 302);
         EXPECT_TRUE(is_punish_url(r->get_header_value("Location"), "/_____tmd_____/punish"));
         const auto cookies = SetCookies(*r);
         ASSERT_EQ(cookies.size(), 1u);
         EXPECT_TRUE(cookies[0].starts_with("tfstk=")) << cookies[0];
         EXPECT_NE(cookies[0].find("; Path=/"), std::string::npos);
       },
       true},
      {"login-redirect",
       {},
       details,
       [&](const httplib::Result& r) {
         EXPECT_EQ(r->status, 302);
         const std::string location = r->get_header_value("Location");
         const std::string prefix = origin + "/login.htm?redirectURL=";
         ASSERT_TRUE(location.starts_with(prefix)) << location;
         // The original address as one encoded query value. The HTTP library decodes Location
         // once, so what is left is the original itself, its own encoded data intact.
         const std::string original = location.substr(prefix.size());
         EXPECT_TRUE(original.starts_with(origin + std::string(kDetailsPath) + "?jsv="))
             << original;
         EXPECT_NE(original.find("&sign="), std::string::npos);
         EXPECT_TRUE(original.ends_with("&data=" + UrlEncodeAll(DetailsData(item_id(0)))))
             << original;
         // Fetching the login page with that address encoded again must give the login form.
         auto page_client = Client(sim_->port());
         const auto page = page_client.Get("/login.htm?redirectURL=" + UrlEncodeAll(original));
         ASSERT_TRUE(page);
         EXPECT_EQ(page->status, 200);
         EXPECT_NE(page->body.find("TPL_username"), std::string::npos);
       }},
      {"rate-limit",
       {},
       list,
       [&](const httplib::Result& r) {
         expect_refusal(r, "mtopjsonp1(", "FAIL_SYS_TRAFFIC_LIMIT::哎哟喂,被挤爆啦,请稍后重试!");
       }},
      {"flow-limit",
       {},
       details,
       [&](const httplib::Result& r) {
         expect_refusal(r, "mtopjsonp3(", "FAIL_SYS_FLOWLIMIT::哎哟喂,被挤爆啦,请稍后重试!");
       }},
      {"appkey-only", 12574478, list,
       [&](const httplib::Result& r) {
         expect_refusal(r, "mtopjsonp1(", "FAIL_SYS_APPKEY_NOT_EXIST::AppKey不存在");
       }},
      {"item-gone", item0, details,
       [&](const httplib::Result& r) {
         expect_refusal(r, "mtopjsonp3(", "ERRCODE_QUERY_DETAIL_FAIL::宝贝不存在");
       }},
      {"item-deleted", item0, details,
       [&](const httplib::Result& r) {
         expect_refusal(r, "mtopjsonp3(", "FAIL_BIZ_ITEM_DEL_NOT_FOUND::商品已删除");
       }},
      {"item-offshelf", item0, details,
       [&](const httplib::Result& r) {
         // Off the shelf still reports success. The inner document loses price and buying, while
         // favcount and totalCount outside it still match the data set.
         const auto answer = Payload(r);
         EXPECT_EQ(RetText(r->body), kSuccess);
         const auto inner = InnerDetails(answer);
         EXPECT_FALSE(inner.contains("price")) << inner.dump();
         EXPECT_EQ(inner["item"]["itemId"], item_id(0));
         EXPECT_EQ(inner["trade"]["buyEnable"], "false");
         EXPECT_EQ(inner["trade"]["hintBanner"]["text"], "商品已经下架");
         EXPECT_EQ(answer["data"]["item"]["favcount"], item(0)["favcount"]);
         EXPECT_EQ(answer["data"]["rate"]["totalCount"], item(0)["totalCount"]);
       }},
      {"item-noprice", item0, details,
       [&](const httplib::Result& r) {
         const auto answer = Payload(r);
         EXPECT_EQ(RetText(r->body), kSuccess);
         const auto inner = InnerDetails(answer);
         // With no price, the inner document shrinks to exactly the item's id, title and
         // vagueSellCount.
         EXPECT_EQ(inner, (nlohmann::json{{"item",
                                           {{"itemId", item_id(0)},
                                            {"title", item(0)["title"]},
                                            {"vagueSellCount", item(0)["vagueSellCount"]}}}}));
         EXPECT_EQ(answer["data"]["item"]["favcount"], item(0)["favcount"]);
         EXPECT_EQ(answer["data"]["rate"]["totalCount"], item(0)["totalCount"]);
       }},
      {"bad-utf8-title",
       {},
       list,
       [&](const httplib::Result& r) { expect_bad_byte_title(r, item(0)["title"]); }},
      {"bad-utf8-title",
       {},
       details,
       [&](const httplib::Result& r) { expect_bad_byte_title(r, item(0)["title"]); }},
      {"length-bomb",
       {},
       list,
       [&](const httplib::Result& r) {
         // The list is replaced by an object that claims 200000000 elements and holds none.
         const auto answer = Payload(r);
         EXPECT_EQ(RetText(r->body), kSuccess);
         EXPECT_EQ(answer["data"]["list"], (nlohmann::json{{"length", 200000000}}));
       }},
      {"length-bomb",
       {},
       search,
       [&](const httplib::Result& r) {
         // The search answer gets the same bomb under listItem.
         EXPECT_EQ(r->status, 200);
         EXPECT_EQ(nlohmann::json::parse(r->body, nullptr, false),
                   (nlohmann::json{{"listItem", {{"length", 200000000}}}}));
       }},
  };
  // Same pattern as in FaultsTest: one use per rule, then the same request again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ASSERT_TRUE(control().AddFault(c.kind, c.value, "", 1));
    const auto faulty = c.request();
    ASSERT_TRUE(faulty);
    c.check(faulty);
    EXPECT_TRUE(control().Faults().empty());
    auto next = c.request();
    ASSERT_TRUE(next);
    if (c.raises_challenge) {
      // The rule is used up, but the challenge stays outstanding until it is passed or the
      // faults are cleared.
      EXPECT_EQ(next->status, faulty->status);
      EXPECT_EQ(next->body, faulty->body);
      // Only clearing the faults lifts a challenge here, so the request is sent once more.
      ASSERT_TRUE(control().ClearFaults());
      next = c.request();
      ASSERT_TRUE(next);
    }
    EXPECT_EQ(next->status, 200);
    const std::string ret = RetText(next->body);
    // The search answer has no ret, so it is recognised by its listItem array instead.
    if (ret.empty()) {
      EXPECT_NE(next->body.find("\"listItem\":["), std::string::npos);  // the search answer
    } else {
      EXPECT_EQ(ret, kSuccess);
    }
  }
}

TEST_F(GatewayKnobsTest, ItemRulesMatchOnlyTheDetailsOfTheirItem) {
  auto client = Client(sim_->port());
  const Session session = FetchToken(client);
  auto details = [&](const std::string& id) {
    return RetText(Send(client, Call(session, DetailsData(id), kDetailsPath))->body);
  };
  // The list keeps the item; other items' details and the list never count toward after.
  ASSERT_TRUE(control().AddFault("item-deleted", std::stoll(item_id(0)), "", {}, 1));
  const auto listed = Send(client, Call(session, ListData((*shop_)["id"], 1)));
  EXPECT_EQ(ListIds(Payload(listed)).front(), item_id(0));
  // Details of another item do not count toward after, which stays at 1.
  EXPECT_EQ(details(item_id(1)), kSuccess);
  EXPECT_EQ(control().Faults()[0]["after"], 1);
  // The first details request for item 0 uses up the after; later ones are refused.
  EXPECT_EQ(details(item_id(0)), kSuccess);
  EXPECT_EQ(details(item_id(0)), "FAIL_BIZ_ITEM_DEL_NOT_FOUND::商品已删除");
  EXPECT_EQ(details(item_id(0)), "FAIL_BIZ_ITEM_DEL_NOT_FOUND::商品已删除");
  EXPECT_EQ(details(item_id(1)), kSuccess);

  // A value must name the item.
  for (const char* kind : {"item-gone", "item-deleted", "item-offshelf", "item-noprice"}) {
    // Without a value naming the item, each item kind is refused.
    EXPECT_FALSE(control().AddFault(kind)) << kind;
  }
}

TEST_F(GatewayKnobsTest, AfterLetsTheFirstMatchingRequestsPass) {
  // Count 1, after 2: two matching requests pass, the third fails, and then the rule is used up
  // and removed.
  ASSERT_TRUE(control().AddFault("http500", {}, "/ruanjian/sxjk1", 1, 2));
  auto client = Client(sim_->port());
  EXPECT_EQ(client.Get("/ruanjian/sxjk.html")->status, 200);  // another path: not counted
  EXPECT_EQ(client.Get("/ruanjian/sxjk1.html")->status, 200);
  EXPECT_EQ(control().Faults()[0]["after"], 1);
  EXPECT_EQ(client.Get("/ruanjian/sxjk1.html")->status, 200);
  EXPECT_EQ(client.Get("/ruanjian/sxjk1.html")->status, 500);
  EXPECT_EQ(client.Get("/ruanjian/sxjk1.html")->status, 200);
  EXPECT_TRUE(control().Faults().empty());
  // A negative after is refused.
  EXPECT_FALSE(control().AddFault("http500", {}, "", {}, -1));
}

TEST_F(GatewayKnobsTest, OnlyKnownApplicationKeysAreServed) {
  // A second simulator that accepts only the keys 111 and 222.
  auto other = testing::MarketSim::Start({"--seed", "5", "--app-keys", "111,222"});
  ASSERT_NE(other, nullptr);
  struct Case {
    const char* name;
    bool other_sim;                 // started with --app-keys 111,222
    std::optional<int64_t> only;    // appkey-only
    std::string app_key, sign_key;  // sent, signed over
    bool cookie;
    std::string_view ret;
  };
  const std::string_view unknown = "FAIL_SYS_APPKEY_NOT_EXIST::AppKey不存在";
  // By these cases a key outside the accepted set is refused before the token and signature are
  // looked at. Signing over a different known key than the one sent gives illegal access instead.
  const Case cases[] = {
      {"first default key", false, {}, "30691825", "30691825", true, kSuccess},
      {"second default key", false, {}, "12574478", "12574478", true, kSuccess},
      {"signed over another known key",
       false,
       {},
       "12574478",
       "30691825",
       true,
       "FAIL_SYS_ILLEGAL_ACCESS::非法请求"},
      {"unknown key", false, {}, "99999999", "99999999", true, unknown},
      {"unknown key before token and signature", false, {}, "99999999", "1", false, unknown},
      {"no key", false, {}, "", "", true, unknown},
      {"narrowed to the second key", false, 12574478, "30691825", "30691825", true, unknown},
      {"narrowed, the key left", false, 12574478, "12574478", "12574478", true, kSuccess},
      {"own key set", true, {}, "222", "222", true, kSuccess},
      {"default key outside the own set", true, {}, "30691825", "30691825", true, unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int port = c.other_sim ? other->port() : sim_->port();
    testing::MarketSimControl sim_control(port);
    // appkey-only has no count, so it is cleared each time to keep it from reaching later cases.
    ASSERT_TRUE(sim_control.ClearFaults());
    if (c.only) {
      ASSERT_TRUE(sim_control.AddFault("appkey-only", c.only));
    }
    auto client = Client(port);
    const Session session = FetchToken(client);
    SignedCall call = Call(session, ListData((*shop_)["id"], 1));
    call.app_key = c.app_key;
    call.sign_key = c.sign_key;
    // Dropping the cookie leaves the call without its token.
    if (!c.cookie) call.cookie.clear();
    const auto res = Send(client, call);
    ASSERT_TRUE(res);
    EXPECT_EQ(RetText(res->body), c.ret);
  }
  // appkey-only without a value is refused.
  EXPECT_FALSE(control().AddFault("appkey-only"));
}

}  // namespace
}  // namespace qinghe::sim_test
