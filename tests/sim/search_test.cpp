// The shop search: a GBK answer whose names and areas carry HTML character references.
#include <gtest/gtest.h>

#include <regex>

#include "base/encoding.h"
#include "sim_test_util.h"

namespace qinghe::sim_test {
namespace {

class SearchTest : public testing::MarketSimSuite<SearchTest> {
 public:
  static std::vector<std::string> SimArgs() { return {"--seed", "5"}; }

 protected:
  // The raw answer to a search for `name`, sent the way the program sends it.
  static httplib::Result Search(const std::string& name, const std::string& charset = "utf-8") {
    auto client = Client(sim_->port());
    return client.Get(std::string(kSearchPath) + "?isb=&sort=default&q=" + UrlEncodeAll(name) +
                      "&_input_charset=" + charset);
  }

  // The answer decoded from GBK and parsed, with the references still in place.
  static nlohmann::json Parsed(const httplib::Result& res) {
    return nlohmann::json::parse(GbkToUtf8(res->body));
  }

  static const nlohmann::json& Shop(size_t index) { return sim_->Dataset()["shops"][index]; }
  static const nlohmann::json& ShopWith(const std::string& special) {
    for (const auto& shop : sim_->Dataset()["shops"]) {
      if (shop["special"] == special) return shop;
    }
    throw std::runtime_error("no such shop");
  }

  // Index of the candidate whose decoded name equals `name` and whose medal carries userid=.
  static int ExactMatch(const nlohmann::json& answer, const std::string& name) {
    const auto& items = answer["listItem"];
    for (size_t k = 0; k < items.size(); ++k) {
      if (DecodeReferences(items[k]["shop"]["name"].get<std::string>()) == name &&
          items[k]["medal"]["ajaxurl"].get<std::string>().find("userid=") != std::string::npos) {
        return static_cast<int>(k);
      }
    }
    return -1;
  }
};

TEST_F(SearchTest, AnswerIsGbkJsonThatParsesBeforeReferencesAreResolved) {
  const std::string name = Shop(0)["name"];
  const auto res = Search(name);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_NE(res->get_header_value("Content-Type").find("gbk"), std::string::npos);
  // GBK, not UTF-8: the shop's name is present in its GBK bytes only.
  EXPECT_EQ(res->body.find(name), std::string::npos);
  const auto answer = Parsed(res);
  ASSERT_TRUE(answer["listItem"].is_array());
  for (const auto& item : answer["listItem"]) {
    EXPECT_NE(DecodeReferences(item["shop"]["name"].get<std::string>()).find(name),
              std::string::npos);
  }
}

TEST_F(SearchTest, ExactMatchIsAmongSeveralCandidatesAndNotAlwaysFirst) {
  for (const size_t index : {0u, 2u, 4u, 6u}) {
    const auto& shop = Shop(index);
    SCOPED_TRACE(shop["name"].get<std::string>());
    const auto answer = Parsed(Search(shop["name"]));
    EXPECT_GE(answer["listItem"].size(), 2u);
    const int k = ExactMatch(answer, shop["name"]);
    ASSERT_GE(k, 0);
    const auto& item = answer["listItem"][static_cast<size_t>(k)];
    const std::string medal = DecodeReferences(item["medal"]["ajaxurl"].get<std::string>());
    EXPECT_EQ(medal.substr(medal.rfind("userid=") + 7), shop["id"]);
    EXPECT_EQ(DecodeReferences(item["area"].get<std::string>()), shop["area"]);
    EXPECT_EQ(item["shop"]["totalSold"], shop["totalSold"]);
    EXPECT_EQ(item["shop"]["logo"], shop["logo"]);
    // Shop 0's exact match always follows its decoys; shop 2's always leads.
    if (index == 0) {
      EXPECT_GT(k, 0);
    }
    if (index == 2) {
      EXPECT_EQ(k, 0);
    }
  }
}

TEST_F(SearchTest, NamesAndAreasCarryCharacterReferences) {
  std::string all;
  for (size_t i = 0; i < sim_->Dataset()["shops"].size(); ++i) {
    all += GbkToUtf8(Search(Shop(i)["name"])->body);
  }
  EXPECT_NE(all.find("&amp;"), std::string::npos);   // shop 1 has "&" in its name
  EXPECT_NE(all.find("&quot;"), std::string::npos);  // the quot-name shop
  EXPECT_NE(all.find("&#39;"), std::string::npos);   // the quote in a seller id
  EXPECT_TRUE(std::regex_search(all, std::regex("&#[0-9]{5};")));
  EXPECT_TRUE(std::regex_search(all, std::regex("&#x[0-9A-F]{4};")));
  EXPECT_NE(all.find("\"area\":\"\""), std::string::npos);  // an empty area

  // A name with "&" and one with double quotes are found under their decoded names.
  for (const auto& shop : {Shop(1), ShopWith("quot-name")}) {
    const auto answer = Parsed(Search(shop["name"]));
    EXPECT_GE(ExactMatch(answer, shop["name"]), 0) << shop["name"];
  }
}

TEST_F(SearchTest, AwkwardCandidates) {
  // The twin: the same name first, but its medal address has no "userid=".
  const auto& twin = ShopWith("twin-without-userid");
  const auto twins = Parsed(Search(twin["name"]))["listItem"];
  ASSERT_EQ(twins.size(), 2u);
  EXPECT_EQ(DecodeReferences(twins[0]["shop"]["name"].get<std::string>()), twin["name"]);
  EXPECT_EQ(twins[0]["medal"]["ajaxurl"].get<std::string>().find("userid="), std::string::npos);
  EXPECT_EQ(ExactMatch(Parsed(Search(twin["name"])), twin["name"]), 1);

  // A seller id with a single quote, written as &#39; in the medal address.
  const auto& quoted = ShopWith("quote-id");
  const auto answer = Parsed(Search(quoted["name"]));
  const int k = ExactMatch(answer, quoted["name"]);
  ASSERT_GE(k, 0);
  const std::string medal = DecodeReferences(
      answer["listItem"][static_cast<size_t>(k)]["medal"]["ajaxurl"].get<std::string>());
  EXPECT_EQ(medal.substr(medal.rfind("userid=") + 7), quoted["id"]);
}

TEST_F(SearchTest, QueryEdges) {
  struct Case {
    std::string query;
    std::string charset;
    bool found;
  };
  const std::string name = Shop(3)["name"];
  const Case cases[] = {
      {name, "utf-8", true},
      {Utf8ToGbk(name), "gbk", true},      // a GBK query when the client says so
      {name.substr(0, 6), "utf-8", true},  // part of a name finds it among others
      {"", "utf-8", false},
      {"没有这个店铺", "utf-8", false},
  };
  for (const Case& c : cases) {
    const auto answer = Parsed(Search(c.query, c.charset));
    EXPECT_EQ(ExactMatch(answer, name) >= 0, c.found) << c.query;
    if (c.query.empty()) {
      EXPECT_TRUE(answer["listItem"].empty());
    }
  }
}

TEST_F(SearchTest, LogoAddressesServePictures) {
  auto client = Client(sim_->port());
  const std::string prefix = "http://127.0.0.1:" + std::to_string(sim_->port());
  for (size_t i = 0; i < 2; ++i) {
    const std::string logo = Shop(i)["logo"];
    ASSERT_TRUE(logo.starts_with(prefix)) << logo;
    const auto res = client.Get(logo.substr(prefix.size()));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_TRUE(res->body.starts_with("\xff\xd8\xff") || res->body.starts_with("\x89PNG"));
  }
}

}  // namespace
}  // namespace qinghe::sim_test
