// Today's calls: item list by shop id, pcdetail details, shop info, the PC search page, the
// release control, and the classic calls answering as retired.
#include <gtest/gtest.h>

#include "sim_test_util.h"

namespace qinghe::sim_test {
namespace {

constexpr std::string_view kCurrentList = "/h5/mtop.taobao.shop.simple.item.fetch/1.0/";
constexpr std::string_view kCurrentDetails = "/h5/mtop.taobao.pcdetail.data.get/1.0/";
constexpr std::string_view kShopInfo = "/h5/mtop.taobao.shop.simple.fetch/1.0/";
constexpr std::string_view kRetired = "FAIL_SYS_API_NOT_FOUNDED::请求API不存在";

std::string CurrentListData(const std::string& shop_id, int page) {
  return R"({"shopId":")" + shop_id + R"(","sellerId":"","page":)" + std::to_string(page) +
         R"(,"pageSize":30,"orderType":"first_new","sortType":"","catId":0,"keyword":"","filterType":""})";
}

std::string CurrentDetailsData(const std::string& item_id) {
  return R"({"id":")" + item_id + R"(","detail_v":"3.3.2","exParams":"{\"id\":\")" + item_id +
         R"(\"}"})";
}

class CurrentCallsTest : public testing::MarketSimSuite<CurrentCallsTest> {
 public:
  static std::vector<std::string> SimArgs() { return {"--seed", "11", "--api-set", "current"}; }

 protected:
  static const nlohmann::json& RegularShop(size_t min_items) {
    for (const auto& shop : sim_->Dataset()["shops"]) {
      if (shop["special"] == "" && shop["items"].size() >= min_items) return shop;
    }
    throw std::runtime_error("no such shop in the data set");
  }

  nlohmann::json Ask(const Session& session, const std::string& data, std::string_view path) {
    auto client = Client(sim_->port());
    const auto res = Send(client, Call(session, data, path));
    EXPECT_TRUE(res && res->status == 200);
    if (!res) return nullptr;
    return nlohmann::json::parse(JsonpPayload(res->body), nullptr, false);
  }

  // Every page of a shop's list by hasNext: the item ids in order and the pages read.
  std::vector<std::string> WalkList(const Session& session, const std::string& shop_id,
                                    int* pages) {
    std::vector<std::string> ids;
    for (int page = 1; page <= 20; ++page) {
      const auto answer = Ask(session, CurrentListData(shop_id, page), kCurrentList);
      EXPECT_EQ(answer["ret"][0], "SUCCESS::调用成功");
      for (const auto& item : answer["data"]["data"]) {
        EXPECT_TRUE(item["itemId"].is_number_unsigned());
        EXPECT_FALSE(item.contains("time"));
        ids.push_back(std::to_string(item["itemId"].get<uint64_t>()));
      }
      *pages = page;
      if (!answer["data"].contains("hasNext")) break;
      EXPECT_EQ(answer["data"]["hasNext"], true);
    }
    return ids;
  }
};

TEST_F(CurrentCallsTest, ListPagesByHasNextNewestFirstAndPricesSometimesEncoded) {
  const auto& shop = RegularShop(31);
  auto client = Client(sim_->port());
  const Session session = FetchToken(client);
  int pages = 0;
  const auto ids = WalkList(session, shop["shopId"], &pages);
  std::vector<std::string> expected;
  for (const auto& item : shop["items"]) expected.push_back(item["itemId"]);
  EXPECT_EQ(ids, expected);
  EXPECT_EQ(pages, static_cast<int>((expected.size() + 29) / 30));

  const auto first = Ask(session, CurrentListData(shop["shopId"], 1), kCurrentList);
  EXPECT_EQ(first["data"]["totalCnt"], expected.size());
  int encoded = 0;
  for (size_t k = 0; k < first["data"]["data"].size(); ++k) {
    const auto& item = first["data"]["data"][k];
    if (item["priceEncoded"] == true) {
      ++encoded;
      EXPECT_NE(item["discountPrice"], shop["items"][k]["price"]);
    } else {
      EXPECT_EQ(item["discountPrice"], shop["items"][k]["price"]);
    }
    EXPECT_TRUE(item["image"].get<std::string>().starts_with("//127.0.0.1:"));
  }
  EXPECT_GT(encoded, 0);
}

TEST_F(CurrentCallsTest, DetailsCarrySellerPricesAndSalesButNoFavourites) {
  const auto& shop = RegularShop(8);
  auto client = Client(sim_->port());
  const Session session = FetchToken(client);
  int promoted = 0;
  int plain = 0;
  for (const auto& item : shop["items"]) {
    const auto answer = Ask(session, CurrentDetailsData(item["itemId"]), kCurrentDetails);
    ASSERT_EQ(answer["ret"][0], "SUCCESS::调用成功");
    const auto& data = answer["data"];
    const auto& price = data["componentsVO"]["priceVO"];
    EXPECT_EQ(price["price"]["priceText"], item["price"]);
    if (price.contains("extraPrice")) {
      ++promoted;
      EXPECT_EQ(price["extraPrice"]["priceText"], item["priceText"]);
    } else {
      ++plain;
    }
    EXPECT_EQ(data["componentsVO"]["titleVO"]["salesDesc"],
              "已售 " + item["vagueSellCount"].get<std::string>());
    EXPECT_EQ(data["componentsVO"]["rateVO"]["totalCount"], item["totalCount"]);
    EXPECT_EQ(data["seller"]["sellerId"], shop["id"]);
    EXPECT_EQ(data["seller"]["shopId"], shop["shopId"]);
    EXPECT_EQ(data["seller"]["shopName"], shop["name"]);
    EXPECT_EQ(data["componentsVO"]["deliveryVO"]["deliveryFromAddr"], shop["area"]);
    EXPECT_EQ(answer.dump().find("favcount"), std::string::npos);
  }
  EXPECT_GT(promoted, 0);
  EXPECT_GT(plain, 0);
}

TEST_F(CurrentCallsTest, ShopInfoByShopIdOrSellerId) {
  const auto& shop = RegularShop(1);
  auto client = Client(sim_->port());
  const Session session = FetchToken(client);
  const std::string by_shop =
      R"({"shopId":")" + shop["shopId"].get<std::string>() + R"(","sellerId":""})";
  const std::string by_seller =
      R"({"shopId":"","sellerId":")" + shop["id"].get<std::string>() + R"("})";
  for (const std::string& data : {by_shop, by_seller}) {
    const auto answer = Ask(session, data, kShopInfo);
    const auto& info = answer["data"]["signInfoDTO"];
    EXPECT_EQ(info["shopName"], shop["name"]) << data;
    EXPECT_EQ(info["shopLogoUrl"], shop["logo"]) << data;
    EXPECT_EQ(info["shopUrl"], "//shop" + shop["shopId"].get<std::string>() +
                                   ".taobao.com/?user_number_id=" + shop["id"].get<std::string>());
  }
  EXPECT_EQ(Ask(session, R"({"shopId":"1","sellerId":""})", kShopInfo)["ret"][0],
            "FAIL_BIZ_SHOP_NOT_EXIST::店铺不存在");
}

TEST_F(CurrentCallsTest, ReleasedItemsTopTheListAndAnswerDetails) {
  const auto& shop = RegularShop(8);
  auto client = Client(sim_->port());
  const Session session = FetchToken(client);
  const std::string reserved = shop["reserve"][0];
  EXPECT_EQ(Ask(session, CurrentDetailsData(reserved), kCurrentDetails)["ret"][0],
            "FAIL_BIZ_ITEM_NOT_FOUND::宝贝不存在");

  const auto released = sim_->Control().Release(shop["id"], 3);
  ASSERT_EQ(released.size(), 3u);
  EXPECT_EQ(released[0], reserved);
  int pages = 0;
  const auto ids = WalkList(session, shop["shopId"], &pages);
  ASSERT_EQ(ids.size(), shop["items"].size() + 3);
  // The latest release first, then the items listed before.
  EXPECT_EQ(std::vector<std::string>(ids.begin(), ids.begin() + 3),
            (std::vector<std::string>{released[2], released[1], released[0]}));
  EXPECT_EQ(ids[3], shop["items"][0]["itemId"]);
  EXPECT_EQ(Ask(session, CurrentDetailsData(reserved), kCurrentDetails)["ret"][0],
            "SUCCESS::调用成功");
}

TEST_F(CurrentCallsTest, ClassicCallsAnswerRetired) {
  const auto& shop = RegularShop(1);
  auto client = Client(sim_->port());
  const Session session = FetchToken(client);
  EXPECT_EQ(Ask(session, ListData(shop["id"], 1), kListPath)["ret"][0], kRetired);
  EXPECT_EQ(Ask(session, DetailsData(shop["items"][0]["itemId"]), kDetailsPath)["ret"][0],
            kRetired);
  // Retired before anything else: even an unsigned call is told so.
  const auto unsigned_call = client.Get(std::string(kListPath) + "?data=%7B%7D");
  ASSERT_TRUE(unsigned_call);
  EXPECT_EQ(RetText(unsigned_call->body), kRetired);
  const auto search = client.Get(std::string(kSearchPath) + "?q=x");
  ASSERT_TRUE(search);
  EXPECT_EQ(search->status, 404);
}

TEST_F(CurrentCallsTest, PcSearchListsExactNameAmongDecoysWithHighlights) {
  const auto& shop = RegularShop(1);
  const std::string name = shop["name"];
  auto client = Client(sim_->port());
  const auto res = client.Get("/search?data-key=s&data-value=0&ajax=true&callback=jsonp7&q=" +
                              UrlEncodeAll(name) + "&search_type=shop");
  ASSERT_TRUE(res);
  ASSERT_TRUE(res->body.starts_with("jsonp7("));
  const auto answer = nlohmann::json::parse(JsonpPayload(res->body));
  const auto& items = answer["mods"]["shoplist"]["data"]["shopItems"];
  ASSERT_GE(items.size(), 2u);  // the shop and at least one decoy
  int exact = 0;
  for (const auto& item : items) {
    EXPECT_NE(item["rawTitle"].get<std::string>().find(name), std::string::npos);
    EXPECT_NE(item["title"].get<std::string>().find("<span class=H>"), std::string::npos);
    if (item["rawTitle"] == name) {
      ++exact;
      EXPECT_EQ(item["uid"], shop["id"]);
      EXPECT_EQ(item["shopUrl"], "//shop" + shop["shopId"].get<std::string>() + ".taobao.com");
    }
  }
  EXPECT_EQ(exact, 1);
}

TEST_F(CurrentCallsTest, RefusalKnobsHoldOnTodaysCalls) {
  const auto& shop = RegularShop(2);
  auto client = Client(sim_->port());
  const Session session = FetchToken(client);
  const std::string item = shop["items"][1]["itemId"];
  struct Case {
    const char* fault;
    std::optional<int64_t> value;
    std::string data;
    std::string_view path;
    const char* ret;
  };
  const Case cases[] = {
      {"rate-limit", std::nullopt, CurrentListData(shop["shopId"], 1), kCurrentList,
       "FAIL_SYS_TRAFFIC_LIMIT::哎哟喂,被挤爆啦,请稍后重试!"},
      {"token-expired", std::nullopt, CurrentDetailsData(item), kCurrentDetails,
       "FAIL_SYS_TOKEN_EXOIRED::令牌过期"},
      {"challenge", std::nullopt, CurrentListData(shop["shopId"], 1), kCurrentList,
       "FAIL_SYS_USER_VALIDATE"},
      {"item-gone", std::stoll(item), CurrentDetailsData(item), kCurrentDetails,
       "ERRCODE_QUERY_DETAIL_FAIL::宝贝不存在"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(sim_->Control().AddFault(c.fault, c.value));
    const auto answer = Ask(session, c.data, c.path);
    EXPECT_TRUE(answer["ret"][0].get<std::string>().starts_with(c.ret)) << c.fault;
    ASSERT_TRUE(sim_->Control().ClearFaults());
  }
  // A stale token after rotation is refused on today's calls too.
  ASSERT_TRUE(sim_->Control().AddFault("token-rotate", 1));
  const Session rotating = FetchToken(client);
  EXPECT_EQ(Ask(rotating, CurrentListData(shop["shopId"], 1), kCurrentList)["ret"][0],
            "SUCCESS::调用成功");
  EXPECT_EQ(Ask(rotating, CurrentListData(shop["shopId"], 1), kCurrentList)["ret"][0],
            "FAIL_SYS_TOKEN_EXOIRED::令牌过期");
  ASSERT_TRUE(sim_->Control().ClearFaults());
}

class ClassicOnlyTest : public testing::MarketSimSuite<ClassicOnlyTest> {
 public:
  static std::vector<std::string> SimArgs() {
    return {"--seed", "11", "--api-set", "spec", "--current-list-api", "mtop.shop.item.list.v2"};
  }
};

TEST_F(ClassicOnlyTest, TodaysCallsAnswerRetiredAndTheSearchPageIsMissing) {
  auto client = Client(sim_->port());
  const Session session = FetchToken(client);
  for (const std::string_view path : {kCurrentList, kCurrentDetails, kShopInfo,
                                      std::string_view("/h5/mtop.shop.item.list.v2/1.0/")}) {
    const auto res = Send(client, Call(session, "{}", path));
    ASSERT_TRUE(res);
    EXPECT_EQ(RetText(res->body), kRetired) << path;
  }
  const auto search = client.Get("/search?q=x&callback=jsonp1");
  ASSERT_TRUE(search);
  EXPECT_EQ(search->status, 404);
}

class RenamedListTest : public testing::MarketSimSuite<RenamedListTest> {
 public:
  static std::vector<std::string> SimArgs() {
    return {"--seed", "11", "--current-list-api", "mtop.shop.item.list.v2"};
  }
};

TEST_F(RenamedListTest, TheListAnswersUnderItsNewNameOnly) {
  const auto& shop = sim_->Dataset()["shops"][0];
  auto client = Client(sim_->port());
  const Session session = FetchToken(client);
  const auto renamed = Send(
      client, Call(session, CurrentListData(shop["shopId"], 1), "/h5/mtop.shop.item.list.v2/1.0/"));
  ASSERT_TRUE(renamed);
  EXPECT_EQ(RetText(renamed->body), "SUCCESS::调用成功");
  const auto old = Send(client, Call(session, CurrentListData(shop["shopId"], 1), kCurrentList));
  ASSERT_TRUE(old);
  EXPECT_EQ(RetText(old->body), kRetired);
}

}  // namespace
}  // namespace qinghe::sim_test
