// The signed H5 gateway: token call, signature check, list paging and item details.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <regex>
#include <set>

#include "sim_test_util.h"

namespace qinghe::sim_test {
namespace {

// Fixture whose simulator is started with the flags from SimArgs. Its ShopWith and Walk helpers
// are static or run on the shared `sim_`, so every test here reads the same data set.
class GatewayTest : public testing::MarketSimSuite<GatewayTest> {
 public:
  // A fixed seed keeps the shops the tests look up the same from run to run, such as a regular
  // shop with at least 31 items and the "big" shop.
  static std::vector<std::string> SimArgs() { return {"--seed", "11"}; }

 protected:
  // The first shop with the given special mark ("" = a regular shop) and at least `min_items`.
  static const nlohmann::json& ShopWith(const std::string& special, size_t min_items = 0) {
    // Shops are searched in data set order and the first match wins. With the default `min_items`
    // of 0, a shop with no items also matches.
    for (const auto& shop : sim_->Dataset()["shops"]) {
      if (shop["special"] == special && shop["items"].size() >= min_items) return shop;
    }
    // Throwing fails the calling test at once instead of letting it index into a shop that is not
    // there.
    throw std::runtime_error("no such shop in the data set");
  }

  // Walks a shop's list the way the program does: page 1, then later pages after the last
  // item read, until a page has no rows or `max_pages` pages were read.
  std::vector<std::string> Walk(const std::string& shop_id, int max_pages, int* pages = nullptr) {
    // Each walk gets its own client and its own token, so walks do not share cookies.
    auto client = Client(sim_->port());
    const Session session = FetchToken(client);
    std::vector<std::string> ids;
    std::string last_id;
    std::string last_time;
    // After the loop, `page` is one past the last page requested. For example, an empty page 3
    // gives 2 read pages, and reading all of `max_pages` gives `max_pages`.
    int page = 1;
    for (; page <= max_pages; ++page) {
      // On page 1 both `last_id` and `last_time` are empty. On later pages they name the final
      // item of the page before.
      const auto res = Send(client, Call(session, ListData(shop_id, page, last_id, last_time)));
      // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
      // that return void.
      EXPECT_TRUE(res && res->status == 200);
      if (!res) break;
      const auto answer = nlohmann::json::parse(JsonpPayload(res->body));
      const auto& rows = answer["data"]["list"];
      // A page without rows ends the walk and does not count as a read page.
      if (rows.empty()) break;
      for (const auto& row : rows) {
        // A row holds up to two items, firstItem before secondItem. Reading them in that order
        // keeps `ids` in the same order as the data set's item list. A row with only one item
        // skips the missing side.
        for (const char* side : {"firstItem", "secondItem"}) {
          if (!row.contains(side)) continue;
          ids.push_back(row[side]["itemId"]);
          // These are overwritten for every item, so after a page they hold the page's final item,
          // which is the cursor for the next request.
          last_id = row[side]["itemId"];
          last_time = row[side]["time"];
        }
      }
    }
    if (pages) *pages = page - 1;
    return ids;
  }
};

// The token call sends empty t and sign values. With either method the gateway must refuse it as
// token-empty and still hand out a fresh token pair in cookies.
TEST_F(GatewayTest, TokenCallSetsTokenCookiesAndAnswersTokenEmpty) {
  auto client = Client(sim_->port());
  for (const std::string method : {"POST", "GET"}) {
    SCOPED_TRACE(method);
    const std::string url = std::string(kTokenPath) +
                            "?jsv=2.4.0&appKey=30691825&t=&sign=&api=mtop.taobao.baichuan.smb.get"
                            "&v=1.0&type=originaljson&dataType=jsonp&timeout=10000";
    const auto res = method == "POST" ? client.Post(url, "", "application/x-www-form-urlencoded")
                                      : client.Get(url);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    // RetText gives the ret text of the JSONP answer.
    EXPECT_EQ(RetText(res->body), "FAIL_SYS_TOKEN_EMPTY::令牌为空");

    const auto cookies = SetCookies(*res);
    // Exactly two Set-Cookie lines are expected: the token cookie first, then its _enc companion.
    ASSERT_EQ(cookies.size(), 2u);
    // The program takes the first name=value pair of each line and cuts the token at "_".
    const std::regex tk(R"(_m_h5_tk=([0-9a-f]{32})_(\d{13}); Path=/.*)");
    std::smatch m;
    // Group 1 captures the 32 hex digit token and group 2 the 13 digit millisecond time that
    // follows the "_".
    ASSERT_TRUE(std::regex_match(cookies[0], m, tk)) << cookies[0];
    const auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    // The cookie's time must be within 60 seconds of this test's own clock, for example
    // 1700000000123 against a local time of 1700000030000.
    EXPECT_LT(std::llabs(std::stoll(m[2]) - now_ms), 60'000);
    EXPECT_TRUE(std::regex_match(cookies[1], std::regex(R"(_m_h5_tk_enc=[0-9a-f]{32}; Path=/.*)")));
  }
}

// Starting from a call that succeeds, each case changes one part of the signed request. The case
// must get its expected ret text on both the list path and the details path.
TEST_F(GatewayTest, SignatureIsCheckedAgainstTheTokenCookie) {
  auto client = Client(sim_->port());
  const Session session = FetchToken(client);
  ASSERT_EQ(session.token.size(), 32u);
  const std::string& token = session.token;
  // A fixed time, so that cases which set `sign` themselves sign over a known t.
  const std::string t = "1700000000123";
  auto sign = [&](const std::string& data) {
    // The signature is the lower-case hex MD5 of token, t, app key and data, joined by "&".
    return Md5Hex(token + "&" + t + "&30691825&" + data);
  };
  auto upper = [](std::string s) {
    // The cast to unsigned char is needed because std::toupper has undefined behaviour for
    // negative char values other than EOF.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };

  // `change` edits the baseline call, `ret` is the expected ret text, and `new_token_cookie` says
  // whether the answer must set new token cookies.
  struct Case {
    const char* name;
    std::function<void(SignedCall& call)> change;
    const char* ret;
    bool new_token_cookie;
  };
  const Case cases[] = {
      {"correct", [](SignedCall&) {}, "SUCCESS::调用成功", false},
      {"no cookie", [](SignedCall& c) { c.cookie.clear(); }, "FAIL_SYS_TOKEN_EMPTY::令牌为空",
       true},
      {"cookie without token",
       [](SignedCall& c) {
         // The token cookie is present, but the part before "_" is empty.
         c.cookie = "_m_h5_tk=_1700000000000";
         c.token.clear();
       },
       "FAIL_SYS_TOKEN_EMPTY::令牌为空", true},
      {"signed with another token", [](SignedCall& c) { c.token = std::string(32, 'a'); },
       "FAIL_SYS_ILLEGAL_ACCESS::非法请求", false},
      {"signature over the URL-encoded data",
       [&](SignedCall& c) { c.sign = sign(UrlEncodeAll(c.data)); },
       "FAIL_SYS_ILLEGAL_ACCESS::非法请求", false},
      {"query time differs from the signed one",
       [&](SignedCall& c) {
         // The signature covers the outer t ending in 123, while the query then carries t ending
         // in 124.
         c.sign = sign(c.data);
         c.t = "1700000000124";
       },
       "FAIL_SYS_ILLEGAL_ACCESS::非法请求", false},
      {"other app key", [](SignedCall& c) { c.app_key = "12574478"; },
       "FAIL_SYS_ILLEGAL_ACCESS::非法请求", false},
      {"upper-case signature", [&](SignedCall& c) { c.sign = upper(sign(c.data)); },
       "FAIL_SYS_ILLEGAL_ACCESS::非法请求", false},
  };
  // A regular shop with at least one item, so that `items[0]` exists for the details call.
  const auto& shop = ShopWith("", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool list : {true, false}) {
      SignedCall call =
          Call(session, list ? ListData(shop["id"], 1) : DetailsData(shop["items"][0]["itemId"]),
               list ? kListPath : kDetailsPath);
      // Set before `change` runs, so the query t matches the t the sign lambda uses unless a case
      // changes it again.
      call.t = t;
      c.change(call);
      const auto res = Send(client, call);
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, 200);
      // The JSONP callback name tells the two paths apart: mtopjsonp1 for the list, mtopjsonp3 for
      // the details.
      EXPECT_TRUE(res->body.starts_with(list ? "mtopjsonp1(" : "mtopjsonp3("));
      EXPECT_EQ(RetText(res->body), c.ret) << res->body.substr(0, 300);
      // Only the token-empty cases must get fresh token cookies. A refused signature gets none.
      EXPECT_EQ(!SetCookies(*res).empty(), c.new_token_cookie);
    }
  }
}

TEST_F(GatewayTest, ListWalkReturnsEveryItemNewestFirstInPagesOfThirty) {
  const auto& shop = ShopWith("", 31);
  std::vector<std::string> expected;
  // The data set lists each shop's items in the order the list must return them.
  for (const auto& item : shop["items"]) expected.push_back(item["itemId"]);
  int pages = 0;
  EXPECT_EQ(Walk(shop["id"], 10, &pages), expected);
  // This is the ceiling of items divided by 30. For example, 31 items give (31 + 29) / 30 = 2
  // pages, and the walk stops on the empty page 3.
  EXPECT_EQ(pages, static_cast<int>((expected.size() + 29) / 30));

  // A shop with more than five pages: the first five pages are its 150 newest items.
  const auto& big = ShopWith("big");
  const auto walked = Walk(big["id"], 5);
  // Five full pages of 30 items each.
  ASSERT_EQ(walked.size(), 150u);
  // The 150th item is data set index 149.
  EXPECT_EQ(walked.back(), big["items"][149]["itemId"]);
  // More than six pages' worth of items, so the walk stopped because of `max_pages` and not
  // because the shop ran out.
  EXPECT_GT(big["items"].size(), 180u);
}

TEST_F(GatewayTest, ListPagesFollowThePageNumberWhenNoLastItemIsGiven) {
  const auto& shop = ShopWith("big");
  auto client = Client(sim_->port());
  const Session session = FetchToken(client);
  struct Case {
    std::string last_id, last_time;
    // The data set index of the item that must lead page 2.
    size_t first_index;
  };
  // Index 29 is the last item of page 1.
  const std::string id29 = shop["items"][29]["itemId"];
  const std::string time40 = shop["items"][40]["time"];
  const Case cases[] = {
      {"", "", 30},                  // page 2 by number alone
      {id29, "", 30},                // after the item named
      {"600000000000", time40, 41},  // unknown id: after the time stamp
      {id29, time40, 30},            // the id wins over the time stamp
  };
  for (const Case& c : cases) {
    // Every case asks for page 2, so only the cursor fields change the outcome.
    const auto res = Send(client, Call(session, ListData(shop["id"], 2, c.last_id, c.last_time)));
    ASSERT_TRUE(res);
    const auto ids = ListIds(nlohmann::json::parse(JsonpPayload(res->body)));
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.front(), shop["items"][c.first_index]["itemId"])
        << c.last_id << " " << c.last_time;
  }
}

// For every shop, page 1 must parse, must survive the program's cut at its end marker, and must
// have row shapes that match the item count.
TEST_F(GatewayTest, ListAnswerKeepsTheProgramsEndMarkersWorking) {
  auto client = Client(sim_->port());
  const Session session = FetchToken(client);
  for (const auto& shop : sim_->Dataset()["shops"]) {
    SCOPED_TRACE(shop["name"].get<std::string>());
    const auto res = Send(client, Call(session, ListData(shop["id"], 1)));
    ASSERT_TRUE(res);
    const std::string payload = JsonpPayload(res->body);
    const auto answer = nlohmann::json::parse(payload);
    // A shop with no items answers an empty list and is not checked against the end marker.
    if (shop["items"].empty()) {
      EXPECT_TRUE(answer["data"]["list"].empty());
      continue;
    }
    // "data" is the answer's last member and "list" the last member of "data", so the cut at
    // the first "}]}})" is the whole answer.
    EXPECT_EQ(CutJsonp(res->body, "mtopjsonp1(", "}]}})", "}]}}"), payload);

    const auto& rows = answer["data"]["list"];
    for (size_t r = 0; r < rows.size(); ++r) {
      const auto& first = rows[r]["firstItem"];
      const std::string pic = first["itemPic"];
      // Picture addresses have no scheme and point back at this simulator's own host and port.
      EXPECT_TRUE(pic.starts_with("//127.0.0.1:" + std::to_string(sim_->port()) + "/")) << pic;
      const std::string time = first["time"];
      EXPECT_EQ(time.size(), shop["timeDigits"].get<size_t>());
      // Every row except the last must be full.
      if (r + 1 < rows.size()) {
        EXPECT_TRUE(rows[r].contains("secondItem"));
      }
    }
    const size_t on_page = std::min<size_t>(shop["items"].size(), 30);
    // Worked examples: 31 items put 30 on page 1, which is even, so the last row has a second
    // item; 7 items leave the last row with only a first item.
    EXPECT_EQ(rows.back().contains("secondItem"), on_page % 2 == 0);
  }
}

TEST_F(GatewayTest, ItemTimesSpreadOverTodayYesterdayTheWeekAndOlder) {
  const int64_t today_start = sim_->Dataset()["todayStart"];
  std::set<int> days;
  for (const auto& shop : sim_->Dataset()["shops"]) {
    for (const auto& item : shop["items"]) {
      const std::string time = item["time"];
      // Thirteen-digit millisecond times are cut to their first ten digits, which are seconds.
      // Ten-digit times are used as they are.
      const int64_t seconds = std::stoll(time.size() == 13 ? time.substr(0, 10) : time);
      const int days_ago = item["daysAgo"];
      days.insert(days_ago);
      // The time lies on the local day it claims, and the local text shows that time.
      const std::time_t t = seconds;
      std::tm tm{};
      localtime_r(&t, &tm);
      char text[32];
      std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
      EXPECT_EQ(item["localTime"], text);
      // No item is later than the end of today.
      EXPECT_LE(seconds, today_start + 86400);
      // For example, an item with daysAgo 1 may be no earlier than todayStart minus 2 days and one
      // more hour.
      EXPECT_GE(seconds, today_start - 86400LL * (days_ago + 1) - 3600);
    }
  }
  EXPECT_TRUE(days.contains(0));
  EXPECT_TRUE(days.contains(1));
  EXPECT_TRUE(days.contains(5));
  // At least one item is more than a week old.
  EXPECT_GT(*days.rbegin(), 7);
  // Every regular shop of some size has items of today and of yesterday.
  for (const auto& shop : sim_->Dataset()["shops"]) {
    // Only regular shops with at least 8 items are held to this rule.
    if (shop["special"] == "" && shop["items"].size() >= 8) {
      EXPECT_GT(shop["counts"]["today"], 0);
      EXPECT_GT(shop["counts"]["yesterday"], 0);
    }
  }
}

TEST_F(GatewayTest, DetailsCarryTheInnerDocumentAsAStringAndTheCounts) {
  auto client = Client(sim_->port());
  const Session session = FetchToken(client);
  const auto& item = ShopWith("", 1)["items"][0];
  const auto res = Send(client, Call(session, DetailsData(item["itemId"]), kDetailsPath));
  ASSERT_TRUE(res);
  ASSERT_TRUE(res->body.starts_with("mtopjsonp3("));
  // The cut ends at the first "}})" and must give the same text as the full JSONP payload.
  const std::string cut = CutJsonp(res->body, "mtopjsonp3(", "}})", "}}");
  EXPECT_EQ(cut, JsonpPayload(res->body));
  const auto outer = nlohmann::json::parse(cut);
  // apiStack[0].value is JSON text inside a string, so it is parsed a second time below.
  ASSERT_TRUE(outer["data"]["apiStack"][0]["value"].is_string());
  const auto inner =
      nlohmann::json::parse(outer["data"]["apiStack"][0]["value"].get<std::string>());
  EXPECT_EQ(inner["price"]["transmitPrice"]["priceText"], item["priceText"]);
  EXPECT_EQ(inner["item"]["vagueSellCount"], item["vagueSellCount"]);
  EXPECT_EQ(outer["data"]["item"]["favcount"], item["favcount"]);
  EXPECT_EQ(outer["data"]["rate"]["totalCount"], item["totalCount"]);

  // An unknown item: a refusal without apiStack, still cut to valid JSON.
  const auto missing = Send(client, Call(session, DetailsData("1"), kDetailsPath));
  ASSERT_TRUE(missing);
  // Even the refusal must cut to text that parses.
  const auto none = nlohmann::json::parse(CutJsonp(missing->body, "mtopjsonp3(", "}})", "}}"));
  EXPECT_FALSE(none["data"].contains("apiStack"));
}

TEST_F(GatewayTest, SpecialShopsAnswerTheirAwkwardValues) {
  auto client = Client(sim_->port());
  const Session session = FetchToken(client);
  // A seller id holding a single quote travels inside the JSON data and is found.
  const auto& quoted = ShopWith("quote-id");
  // The shop's seller id must really contain a single quote.
  EXPECT_NE(quoted["id"].get<std::string>().find('\''), std::string::npos);
  const auto res = Send(client, Call(session, ListData(quoted["id"], 1)));
  ASSERT_TRUE(res);
  // Every item of the shop comes back on page 1.
  EXPECT_EQ(ListIds(nlohmann::json::parse(JsonpPayload(res->body))).size(), quoted["items"].size());

  // Titles with emoji and characters outside GBK arrive as UTF-8.
  const auto& odd = ShopWith("emoji-titles");
  const auto odd_res = Send(client, Call(session, ListData(odd["id"], 1)));
  ASSERT_TRUE(odd_res);
  // Both characters must appear as raw UTF-8 bytes in the body.
  EXPECT_NE(odd_res->body.find("😀"), std::string::npos);
  EXPECT_NE(odd_res->body.find("𠮷"), std::string::npos);
  // The payload with these characters must still parse as JSON.
  EXPECT_NO_THROW(nlohmann::json::parse(JsonpPayload(odd_res->body)));
}

}  // namespace
}  // namespace qinghe::sim_test
