// Walks against a tiny scripted gateway: answers the real marketplace can give but the
// simulator has no knob for (details without a price text).

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "market/mtop_get.h"
#include "market/new_arrivals.h"
#include "store/empty_store.h"
#include "store/item_store.h"
#include "store/sqlite_store.h"
#include "support/event_recorder.h"
#include "support/wait_until.h"
#include "web/session.h"

namespace qinghe::testing {
namespace {

// Wraps `data` in a call to `callback` with a success ret, the JSONP envelope the gateway's GET
// calls answer in.
std::string Jsonp(const std::string& callback, const std::string& data) {
  return callback + "({\"api\":\"x\",\"v\":\"1\",\"ret\":[\"SUCCESS::调用成功\"],\"data\":" + data +
         "})";
}

// One list entry for item `id`. The title and picture are derived from the id, and the price and
// time are fixed.
std::string Entry(const std::string& id) {
  return "{\"itemId\":\"" + id + "\",\"title\":\"t" + id + "\",\"itemPic\":\"//p/" + id +
         ".jpg\",\"price\":\"9.90\",\"time\":\"1557206400\"}";
}

class FakeGatewayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The token call answers only with a Set-Cookie. SetUp expects the 32 hex characters before
    // the underscore back as the session's token.
    server_.Post("/h5/mtop.taobao.baichuan.smb.get/1.0/", [](const httplib::Request&,
                                                             httplib::Response& res) {
      res.set_header("Set-Cookie",
                     "_m_h5_tk=0123456789abcdef0123456789abcdef_1557206400000; Path=/");
      res.set_content("{}", "application/json");
    });
    // list_requests_ counts list calls. The first call returns two rows holding items 101, 102 and
    // 103. Every later call returns an empty list.
    server_.Get("/h5/mtop.shop.newarrival.list.get/1.1/", [this](const httplib::Request&,
                                                                 httplib::Response& res) {
      // Page 1: three items, the last row without a second item; then nothing.
      const std::string list = list_requests_++ == 0 ? "[{\"firstItem\":" + Entry("101") +
                                                           ",\"secondItem\":" + Entry("102") +
                                                           "},{\"firstItem\":" + Entry("103") + "}]"
                                                     : "[]";
      res.set_content(Jsonp("mtopjsonp1", "{\"list\":" + list + "}"), "application/javascript");
    });
    server_.Get("/h5/mtop.taobao.detail.getdetail/6.0/", [](const httplib::Request& req,
                                                            httplib::Response& res) {
      // Only the details for item 103 lack the price block. Test one shows that this fails the
      // whole walk.
      const bool third = req.get_param_value("data").find("103") != std::string::npos;
      const std::string inner =
          third
              ? R"({"item":{"vagueSellCount":"5"}})"
              : R"({"item":{"vagueSellCount":"5"},"price":{"transmitPrice":{"priceText":"8.80"}}})";
      // Escapes the double quotes so the inner JSON can sit inside the string of apiStack's
      // "value".
      std::string quoted;
      for (const char c : inner) {
        if (c == '"') quoted += '\\';
        quoted += c;
      }
      res.set_content(Jsonp("mtopjsonp3", "{\"apiStack\":[{\"value\":\"" + quoted +
                                              "\"}],\"item\":{\"favcount\":\"7\"},"
                                              "\"rate\":{\"totalCount\":\"3\"}}"),
                      "application/javascript");
    });
    // An idle kept-alive connection holds server_.stop() for this long.
    server_.set_keep_alive_timeout(1);
    // Binding before the server thread starts gives the port at once, so the ASSERT can fail setup
    // before anything listens.
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_.listen_after_bind(); });

    // mkdtemp replaces the X's and creates the folder. The database lives in it, and TearDown
    // removes it whole.
    char pattern[] = "/tmp/qinghe-fake-gw-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    ASSERT_TRUE(OpenLocalStore(db_, folder_ / "sj.db"));
    endpoints_ = Endpoints::WithMarketBase("http://127.0.0.1:" + std::to_string(port_));
    // The token is fetched once per test, so every walk in the test uses this same session.
    ASSERT_EQ(FetchMtopToken(session_, endpoints_, {}, 5), "0123456789abcdef0123456789abcdef");
  }
  // stop must come before join, because listen_after_bind blocks its thread until the server is
  // stopped.
  void TearDown() override {
    server_.stop();
    thread_.join();
    db_.Close();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // Pacing 0 lets walks run without waits between requests. By default the stop token is one that
  // is never stopped.
  MarketContext Context(std::stop_token stop = {}) {
    MarketContext c;
    c.endpoints = endpoints_;
    c.session = &session_;
    c.db = &db_;
    c.observer = &events_;
    c.pacing = std::chrono::milliseconds(0);
    c.timeout_seconds = 5;
    c.stop = std::move(stop);
    return c;
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  // Atomic because the handler runs on the server thread, while the test thread and the stopper
  // read it.
  std::atomic<int> list_requests_{0};
  std::filesystem::path folder_;
  SqliteStore db_;
  Session session_;
  Endpoints endpoints_;
  EventRecorder events_;
};

TEST_F(FakeGatewayTest, DetailsWithoutPriceTextStopTheWalkAndKeepTheOldStamp) {
  ASSERT_TRUE(db_.InsertShop("店", "", "0", "77", "", "2019-01-01 00:00:00"));
  // The shop starts with a refresh stamp, so it can be checked that a failed walk leaves that
  // stamp as it was.
  ASSERT_EQ(db_.MarkShopRefreshed("77", "2019-01-01 00:00:00"), MarkShopResult::kMarked);

  // Items 101 and 102 get their details, then 103's details lack a price, and the walk returns
  // kFailed.
  EXPECT_EQ(FetchNewArrivals(Context(), "77", "店"), MarketStatus::kFailed);

  for (const char* id : {"101", "102"}) {
    const auto item = db_.FindItem(id);
    ASSERT_TRUE(item.has_value()) << id;
    EXPECT_EQ(item->promotion_price, "8.80");
    EXPECT_EQ(item->favourite_count, "7");
    EXPECT_EQ(item->review_count, "3");
    EXPECT_EQ(item->sales_text, "5");
  }
  const auto third = db_.FindItem("103");
  ASSERT_TRUE(third.has_value());  // stored before its details were asked for
  // Item 103 has no refresh time and no price, because its failed details were not stored.
  EXPECT_EQ(third->refreshed_at, "");
  EXPECT_EQ(third->promotion_price, "");
  EXPECT_EQ(events_.LogLines(),
            (std::vector<std::string>{"101宝贝添加成功", "101数据更新完毕", "102宝贝添加成功",
                                      "102数据更新完毕", "103宝贝添加成功", "103数据更新失败"}));
  EXPECT_TRUE(events_.Notices().empty());
  EXPECT_EQ(db_.ListShops()->at(0).refreshed_at, "2019-01-01 00:00:00");
  // Only one list request was made: the failure ended the walk before a second page was asked for.
  EXPECT_EQ(list_requests_, 1);
}

TEST_F(FakeGatewayTest, StopDuringAPacingWaitEndsTheWalkWithoutFurtherChanges) {
  ASSERT_TRUE(db_.InsertShop("店", "", "0", "77", "", "2019-01-01 00:00:00"));
  std::stop_source stop;
  MarketContext context = Context(stop.get_token());
  context.pacing = std::chrono::minutes(10);  // only the stop can end this wait
  // The stop comes after the first list page, during the wait before the next request.
  std::thread stopper([&] {
    // The stopper waits up to 10 s for the first list request, then stops the walk during the
    // following pacing wait.
    WaitUntil([&] { return list_requests_ >= 1; }, std::chrono::seconds(10));
    stop.request_stop();
  });
  EXPECT_EQ(FetchNewArrivals(context, "77", "店"), MarketStatus::kStopped);
  stopper.join();
  // A stop during the wait leaves no item from the first page stored and writes no log line. The
  // shop, which was never marked refreshed, keeps an empty stamp.
  EXPECT_FALSE(db_.FindItem("101").has_value());
  EXPECT_TRUE(events_.LogLines().empty());
  EXPECT_EQ(db_.ListShops()->at(0).refreshed_at, "");
}

}  // namespace
}  // namespace qinghe::testing
