// --browser-only: the marketplace answers only what a browser page asks.
#include <gtest/gtest.h>

#include <chrono>

#include "browser_guard.h"
#include "sim_test_util.h"

namespace qinghe::sim_test {
namespace {

constexpr std::string_view kAgent = "Mozilla/5.0 (X11; Linux x86_64) Chrome/120.0 Safari/537.36";
constexpr std::string_view kValidate = "FAIL_SYS_USER_VALIDATE::哎哟喂,被挤爆啦,请稍后重试!";

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string FreshCookie(std::string_view agent = kAgent, int64_t age_ms = 0) {
  return "isg=" + sim::AntiBotValue(agent, NowMs() - age_ms);
}

// How a request presents itself: its User-Agent, Sec-Fetch-Mode and anti-bot cookie.
struct Presentation {
  std::string name;
  std::string fetch_mode;
  std::string anti_bot;  // "isg=..." or empty
};

httplib::Headers HeadersOf(const Presentation& p, const std::string& more_cookies = {}) {
  httplib::Headers headers{{"User-Agent", std::string(kAgent)}};
  if (!p.fetch_mode.empty()) headers.emplace("Sec-Fetch-Mode", p.fetch_mode);
  std::string cookie = p.anti_bot;
  if (!more_cookies.empty()) cookie += (cookie.empty() ? "" : "; ") + more_cookies;
  if (!cookie.empty()) headers.emplace("Cookie", cookie);
  return headers;
}

std::string TokenTarget() {
  return std::string(kTokenPath) +
         "?jsv=2.4.0&appKey=30691825&t=&sign=&api=mtop.taobao.baichuan.smb.get&v=1.0"
         "&type=originaljson&dataType=jsonp&timeout=10000";
}

// The target of a signed call as Send builds it, for requests sent with our own headers.
std::string SignedTarget(const Session& session, const std::string& data, std::string_view path) {
  const std::string t = std::to_string(NowMs());
  const std::string sign = Md5Hex(session.token + "&" + t + "&30691825&" + data);
  const bool list = path == kListPath;
  return std::string(path) + "?jsv=2.4.8&appKey=30691825&t=" + t + "&sign=" + sign +
         (list ? "&api=mtop.shop.newarrival.list.get&v=1.1&type=jsonp&dataType=jsonp"
                 "&callback=mtopjsonp1&data="
               : "&api=mtop.taobao.detail.getdetail&v=6.0&type=jsonp&dataType=jsonp"
                 "&callback=mtopjsonp3&data=") +
         UrlEncodeAll(data);
}

class BrowserOnlyTest : public testing::MarketSimSuite<BrowserOnlyTest> {
 public:
  static std::vector<std::string> SimArgs() { return {"--seed", "8", "--browser-only"}; }

 protected:
  std::string ShopId() const { return sim_->Shop(0)["id"]; }
  std::string ItemId() const { return sim_->Shop(0)["items"][0]["itemId"]; }
  std::string ShopName() const { return sim_->Shop(0)["name"]; }

  // The token of a browser-like token call.
  Session BrowserToken(httplib::Client& client) const {
    const Presentation browser{"browser", "cors", FreshCookie()};
    const auto res =
        client.Post(TokenTarget(), HeadersOf(browser), "", "application/x-www-form-urlencoded");
    EXPECT_TRUE(res);
    return res ? SessionFrom(*res) : Session{};
  }
};

TEST_F(BrowserOnlyTest, TheOriginPageScriptMakesTheCookieFromTheAgentAndTheTime) {
  auto client = Client(sim_->port());
  const auto page = client.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("navigator.userAgent"), std::string::npos);
  EXPECT_NE(page->body.find("Date.now()"), std::string::npos);
  EXPECT_NE(page->body.find("setInterval(renew, " + std::to_string(sim::kAntiBotRefreshMs)),
            std::string::npos);
  EXPECT_EQ(page->body.find("x5sec"), std::string::npos);

  // The value is bound to its agent and its time.
  const int64_t now = NowMs();
  const std::string value = sim::AntiBotValue(kAgent, now);
  EXPECT_TRUE(sim::AntiBotFresh(value, kAgent, now + 1000));
  EXPECT_FALSE(sim::AntiBotFresh(value, "curl/8.0", now));
  EXPECT_FALSE(sim::AntiBotFresh(value, kAgent, now + sim::kAntiBotFreshMs + 1));
  EXPECT_FALSE(sim::AntiBotFresh(std::to_string(now) + "-00000000", kAgent, now));
  EXPECT_FALSE(sim::AntiBotFresh("", kAgent, now));
}

TEST_F(BrowserOnlyTest, GatewayAndSearchRefuseWhatIsNotAFreshBrowserPage) {
  auto client = Client(sim_->port());
  const Session session = BrowserToken(client);
  ASSERT_FALSE(session.token.empty());

  const std::vector<Presentation> refused = {
      {"no Sec-Fetch-Mode", "", FreshCookie()},
      {"a navigation", "navigate", FreshCookie()},
      {"no anti-bot cookie", "cors", ""},
      {"a stale cookie", "cors", FreshCookie(kAgent, sim::kAntiBotFreshMs + 5000)},
      {"another browser's cookie", "cors", FreshCookie("curl/8.0")},
  };
  for (const Presentation& p : refused) {
    SCOPED_TRACE(p.name);
    const auto token = client.Post(TokenTarget(), HeadersOf(p), "", "text/plain");
    ASSERT_TRUE(token);
    EXPECT_EQ(RetText(token->body), kValidate);
    EXPECT_TRUE(SetCookies(*token).empty()) << "a refused token call hands out no token";

    for (const std::string_view path : {kListPath, kDetailsPath}) {
      const std::string data = path == kListPath ? ListData(ShopId(), 1) : DetailsData(ItemId());
      const auto call = client.Get(SignedTarget(session, data, path), HeadersOf(p, session.cookie));
      ASSERT_TRUE(call);
      EXPECT_EQ(RetText(call->body), kValidate);
      const auto answer = nlohmann::json::parse(JsonpPayload(call->body), nullptr, false);
      const std::string url = answer["data"]["url"];
      EXPECT_TRUE(url.starts_with(sim_->BaseUrl() + "/_____tmd_____/punish?")) << url;
      EXPECT_NE(url.find("action=deny"), std::string::npos) << url;
    }

    const auto search =
        client.Get(std::string(kSearchPath) + "?q=" + UrlEncodeAll(ShopName()), HeadersOf(p));
    ASSERT_TRUE(search);
    EXPECT_NE(search->body.find("<title>captcha</title>"), std::string::npos);
  }
}

TEST_F(BrowserOnlyTest, AFreshPageGetsThroughAndItsFirstDetailsCallRunsTheX5secScript) {
  auto client = Client(sim_->port());
  const Session session = BrowserToken(client);
  ASSERT_FALSE(session.token.empty());
  const Presentation browser{"browser", "cors", FreshCookie()};

  const auto list = client.Get(SignedTarget(session, ListData(ShopId(), 1), kListPath),
                               HeadersOf(browser, session.cookie));
  ASSERT_TRUE(list);
  EXPECT_TRUE(RetText(list->body).starts_with("SUCCESS")) << list->body.substr(0, 200);

  const auto search =
      client.Get(std::string(kSearchPath) + "?q=" + UrlEncodeAll(ShopName()), HeadersOf(browser));
  ASSERT_TRUE(search);
  EXPECT_NE(search->body.find("listItem"), std::string::npos);

  // Without x5sec: a page whose script sets it and goes back to the call's own address.
  const std::string details_target = SignedTarget(session, DetailsData(ItemId()), kDetailsPath);
  const auto first = client.Get(details_target, HeadersOf(browser, session.cookie));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 200);
  EXPECT_TRUE(first->get_header_value("Content-Type").starts_with("text/html"));
  const std::size_t set_at = first->body.find("document.cookie = 'x5sec=");
  ASSERT_NE(set_at, std::string::npos) << first->body;
  const std::size_t value_at = set_at + std::string_view("document.cookie = '").size();
  const std::string x5sec =
      first->body.substr(value_at, first->body.find(';', value_at) - value_at);
  EXPECT_NE(first->body.find("location.replace(\"" + sim_->BaseUrl() + details_target + "\")"),
            std::string::npos)
      << first->body;

  // A made-up x5sec is no better; the script's one is.
  const auto made_up =
      client.Get(details_target, HeadersOf(browser, session.cookie + "; x5sec=abc"));
  EXPECT_NE(made_up->body.find("document.cookie"), std::string::npos);
  const auto again = client.Get(SignedTarget(session, DetailsData(ItemId()), kDetailsPath),
                                HeadersOf(browser, session.cookie + "; " + x5sec));
  ASSERT_TRUE(again);
  EXPECT_TRUE(RetText(again->body).starts_with("SUCCESS")) << again->body.substr(0, 200);
}

// Without the knob nothing of this applies: a plain client is served as always.
TEST(BrowserOnlyOffTest, APlainClientIsServedAndTheOriginPageHasNoScript) {
  const auto sim = testing::MarketSim::Start({"--seed", "8"});
  ASSERT_NE(sim, nullptr);
  auto client = Client(sim->port());
  const auto page = client.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->body.find("<script"), std::string::npos);
  const Session session = FetchToken(client);
  ASSERT_FALSE(session.token.empty());
  const std::string item_id = sim->Shop(0)["items"][0]["itemId"];
  const auto details = Send(client, Call(session, DetailsData(item_id), kDetailsPath));
  ASSERT_TRUE(details);
  EXPECT_TRUE(RetText(details->body).starts_with("SUCCESS"));
}

}  // namespace
}  // namespace qinghe::sim_test
