// The real WebEngine page as the marketplace's transport, against qinghe-market-sim
// --browser-only: the token call and the signed calls go through, the details' script page is
// run, the stop aborts a fetch, and a page whose script never helps is given up.
#include "browser/browser_transport.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QTest>
#include <QWebEngineProfile>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "browser_guard.h"
#include "market/mtop_get.h"
#include "support/event_recorder.h"
#include "support/market_sim.h"
#include "web/browser_identity.h"
#include "web/session.h"

namespace qinghe {
namespace {

using namespace std::chrono_literals;

// The log lines recorded, one text for a failure message.
std::string Text(const testing::EventRecorder& events) {
  std::string text;
  for (const std::string& line : events.LogLines()) text += line + "\n";
  return text;
}

// Runs `work` on a thread of its own while the test's thread serves the page; at most `limit`.
template <typename Work>
auto OffThread(Work work, std::chrono::milliseconds limit = 60s) {
  auto result = std::async(std::launch::async, std::move(work));
  const bool ended =
      QTest::qWaitFor([&] { return result.wait_for(0ms) == std::future_status::ready; },
                      static_cast<int>(limit.count()));
  EXPECT_TRUE(ended) << "the request did not end in time";
  return result.get();
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

class BrowserTransportTest : public ::testing::Test {
 protected:
  void StartSim(std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--seed",  "12", "--shops",       "2",
                                     "--items", "6",  "--no-specials", "--browser-only"};
    args.insert(args.end(), more.begin(), more.end());
    sim_ = testing::MarketSim::Start(args);
    ASSERT_NE(sim_, nullptr);
  }

  // A transport on a fresh profile of its own, opened on the simulator's origin.
  void OpenTransport(BrowserTransportOptions options = {}) {
    profile_ = std::make_unique<QWebEngineProfile>();
    profile_->setHttpUserAgent(QString::fromStdString(BrowserUserAgent()));
    options.page_origin = sim_->BaseUrl() + "/";
    transport_ = std::make_unique<BrowserTransport>(profile_.get(), options);
    context_.endpoints = Endpoints::WithMarketBase(sim_->BaseUrl());
    context_.session = &session_;
    context_.observer = &events_;
    context_.transport = transport_.get();
    context_.pacing = 0ms;
  }

  void TearDown() override {
    transport_.reset();
    profile_.reset();
  }

  std::string Token() {
    return OffThread([this] {
      return FetchMtopToken(session_, context_.endpoints, {}, 5, {}, transport_.get());
    });
  }

  MtopResult Details(const std::string& item_id) {
    return OffThread([this, item_id] {
      return MtopGet(context_, kItemDetailsCall, "{\"itemNumId\":\"" + item_id + "\"}", "");
    });
  }

  MtopResult ListPage(const std::string& shop_id) {
    return OffThread([this, shop_id] {
      return MtopGet(context_, kNewArrivalListCall,
                     "{\"userId\":\"" + shop_id + "\",\"curPage\":1,\"pageSize\":30}", "");
    });
  }

  std::unique_ptr<testing::MarketSim> sim_;
  std::unique_ptr<QWebEngineProfile> profile_;
  std::unique_ptr<BrowserTransport> transport_;
  Session session_;
  testing::EventRecorder events_;
  MarketContext context_;
};

TEST_F(BrowserTransportTest, EveryCallGoesOutAsTheBrowserPageWithItsFreshCookie) {
  StartSim();
  OpenTransport();
  const int64_t start = NowMs();
  ASSERT_EQ(Token().size(), 32U) << Text(events_);
  const std::string shop_id = sim_->Shop(0)["id"];
  const MtopResult list = ListPage(shop_id);
  EXPECT_TRUE(list.ok()) << Text(events_);
  // The first details call meets the x5sec script page; the page runs it and the call goes on.
  for (int i = 0; i < 2; ++i) {
    const MtopResult details = Details(sim_->Shop(0)["items"][i]["itemId"]);
    EXPECT_TRUE(details.ok()) << Text(events_);
  }
  EXPECT_FALSE(session_.SessionCookies().empty());

  int gateway_calls = 0;
  for (const auto& entry : sim_->Control().Log()) {
    const std::string kind = entry["kind"];
    if (kind != "token" && kind != "list" && kind != "details") continue;
    ++gateway_calls;
    SCOPED_TRACE(kind + " " + entry["query"].get<std::string>().substr(0, 60));
    std::string agent;
    std::string fetch_mode;
    for (const auto& header : entry["headers"]) {
      if (header[0] == "User-Agent") agent = header[1];
      if (header[0] == "Sec-Fetch-Mode") fetch_mode = header[1];
    }
    EXPECT_EQ(agent, BrowserUserAgent());
    EXPECT_EQ(fetch_mode, "cors");
    std::string anti_bot;
    for (const auto& cookie : entry["cookies"]) {
      if (cookie[0] == sim::kAntiBotCookie) anti_bot = cookie[1];
    }
    const int64_t made = std::stoll(anti_bot.substr(0, anti_bot.find('-')));
    EXPECT_TRUE(sim::AntiBotFresh(anti_bot, agent, made)) << anti_bot;
    EXPECT_GE(made, start - sim::kAntiBotFreshMs);
  }
  // Token, list, the script page's call and its resend, the second details call.
  EXPECT_EQ(gateway_calls, 5);
}

TEST_F(BrowserTransportTest, WithoutRunningTheScriptPageTheDetailsCallFails) {
  StartSim();
  BrowserTransportOptions options;
  options.run_script_pages = false;
  OpenTransport(options);
  ASSERT_EQ(Token().size(), 32U);
  const MtopResult details = Details(sim_->Shop(0)["items"][0]["itemId"]);
  EXPECT_EQ(details.status, MarketStatus::kFailed);
  EXPECT_NE(Text(events_).find("获取数据失败"), std::string::npos) << Text(events_);
}

TEST_F(BrowserTransportTest, TheTokenRenewalWorksThroughThePage) {
  StartSim({"--fault", "token-rotate=2"});
  OpenTransport();
  ASSERT_EQ(Token().size(), 32U);
  const std::string first_token = session_.MtopToken();
  const std::string shop_id = sim_->Shop(0)["id"];
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(ListPage(shop_id).ok()) << Text(events_);
  }
  EXPECT_NE(session_.MtopToken(), first_token);
  EXPECT_GT(sim_->CountRequests("list"), 5) << "some calls were refused and resent";
}

TEST_F(BrowserTransportTest, TheStopAbortsAFetchStillOut) {
  StartSim({"--fault", "latency=20000&path=/h5/mtop.shop.newarrival"});
  OpenTransport();
  ASSERT_EQ(Token().size(), 32U);
  std::stop_source stop;
  context_.stop = stop.get_token();
  const std::string shop_id = sim_->Shop(0)["id"];
  auto call = std::async(std::launch::async, [this, shop_id] {
    return MtopGet(context_, kNewArrivalListCall, "{\"userId\":\"" + shop_id + "\"}", "");
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return sim_->CountRequests("list") == 1; }, 10000));
  const auto stopped_at = std::chrono::steady_clock::now();
  stop.request_stop();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return call.wait_for(0ms) == std::future_status::ready; }, 5000));
  EXPECT_EQ(call.get().status, MarketStatus::kStopped);
  std::printf("stop to return: %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - stopped_at)
                                         .count()));
  // The page's fetch is aborted too, so closing the transport leaves nothing behind.
  transport_.reset();
}

// A server whose call always answers a page whose script sets nothing that helps.
TEST(BrowserScriptPageTest, AScriptPageThatNeverHelpsIsGivenUpAfterTwo) {
  httplib::Server server;
  std::atomic<int> calls{0};
  server.Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<html><body>home</body></html>", "text/html");
  });
  server.Get("/call", [&calls](const httplib::Request&, httplib::Response& res) {
    ++calls;
    res.set_content("<html><script>document.cookie='tried=1';location.replace('/call')</script>",
                    "text/html");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&server] { server.listen_after_bind(); });

  auto profile = std::make_unique<QWebEngineProfile>();
  BrowserTransportOptions options;
  options.page_origin = "http://127.0.0.1:" + std::to_string(port) + "/";
  auto transport = std::make_unique<BrowserTransport>(profile.get(), options);
  TransportRequest request;
  request.url = options.page_origin + "call";
  const TransportResponse answer =
      OffThread([&transport, &request] { return transport->Perform(request); });
  EXPECT_FALSE(answer.ok());
  EXPECT_NE(answer.failure_reason.find(kBrowserFailurePrefix), std::string::npos);
  EXPECT_NE(answer.failure_reason.find("2次"), std::string::npos) << answer.failure_reason;
  EXPECT_EQ(calls.load(), 3);  // the call and its two resends
  EXPECT_TRUE(QTest::qWaitFor([&transport] { return transport->OpenPages() == 1; }, 5000));

  transport.reset();
  profile.reset();
  server.stop();
  serving.join();
}

}  // namespace
}  // namespace qinghe
