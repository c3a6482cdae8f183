/*
 * End-to-end tests of AddShopByName against the market simulator. A name is searched, the
 * candidate whose name equals it exactly is stored as a monitored shop, and a row with its logo
 * bytes is appended for display. Candidates reproduces the simulator's search from its data set,
 * so tests can pick shops by where their match ranks. ExpectAdded checks the stored record and the
 * appended row field by field, and every failure returns false and logs one fixed line.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "market/shop_search.h"
#include "market_sim_fixture.h"
#include "store/store.h"

namespace qinghe::testing {
namespace {

class ShopSearchTest : public MarketSimTest {
 protected:
  bool Add(const std::string& name) { return AddShopByName(Context(), name); }

  std::vector<ShopRecord> Shops() { return db_.ListShops().value_or(std::vector<ShopRecord>{}); }

  // The candidates the simulator's search lists for `name`, in answer order.
  static std::vector<nlohmann::json> Candidates(const std::string& name) {
    // Any name containing `name` is a candidate; stable_sort by rank keeps data-set order among
    // equal ranks, matching the simulator's answer order.
    std::vector<nlohmann::json> found;
    for (const auto& e : dataset()["search"]) {
      if (e["name"].get<std::string>().find(name) != std::string::npos) found.push_back(e);
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
      return a["rank"].template get<std::uint64_t>() < b["rank"].template get<std::uint64_t>();
    });
    return found;
  }

  // Checks the stored shop and the appended row against the simulator's shop.
  void ExpectAdded(const nlohmann::json& shop, const std::string& shown_area) {
    const std::string name = shop["name"];
    EXPECT_TRUE(events_.HasLog("[" + name + "]已监控"));
    const auto shops = Shops();
    const auto it = std::find_if(shops.begin(), shops.end(),
                                 [&](const ShopRecord& s) { return s.name == name; });
    ASSERT_NE(it, shops.end());
    EXPECT_EQ(it->id, shop["id"]);
    // shown_area is the area the caller expects after the empty-area rule, so it may differ from
    // the data set's value.
    EXPECT_EQ(it->area, shown_area);
    EXPECT_EQ(it->total_sold, shop["totalSold"]);
    EXPECT_EQ(it->logo, shop["logo"]);
    EXPECT_EQ(it->auto_update, "是");
    EXPECT_EQ(it->added_at.size(), 19u);
    // A newly added shop has no refresh time until a walk stamps it.
    EXPECT_EQ(it->refreshed_at, "");

    const std::vector<ShopAdded> rows = events_.ShopsAdded();
    ASSERT_FALSE(rows.empty());
    const ShopListRow& row = rows.back().row;
    EXPECT_EQ(row.name, name);
    EXPECT_EQ(row.area, shown_area);
    EXPECT_EQ(row.total_sold, shop["totalSold"]);
    EXPECT_EQ(row.id, shop["id"]);
    EXPECT_EQ(row.logo, shop["logo"]);
    EXPECT_EQ(row.auto_update, "是");
    EXPECT_EQ(row.added_time.size(), 19u);
    // A new row carries no item counts and no refresh time yet; the picture must hold the fetched
    // logo bytes.
    EXPECT_TRUE(!row.counts.all.has_value() && row.refreshed_time.empty());
    EXPECT_FALSE(rows.back().picture.empty()) << "logo bytes";
  }
};

// The exact match ranks third, so taking the first candidate would add the wrong shop.
TEST_F(ShopSearchTest, AddsTheExactMatchEvenWhenOtherCandidatesComeFirst) {
  // A regular shop whose exact match is the third candidate of its search.
  const nlohmann::json* third = RegularShop([](const nlohmann::json& s) {
    const auto c = Candidates(s["name"]);
    return c.size() >= 3 && c[2]["name"] == s["name"];
  });
  ASSERT_NE(third, nullptr) << "the data set has no shop found third; pick another seed";
  ASSERT_TRUE(Add((*third)["name"]));
  const std::string area = (*third)["area"];
  ExpectAdded(*third, area.empty() ? "未知" : area);
  EXPECT_EQ(Shops().size(), 1u);
}

TEST_F(ShopSearchTest, NamesThatFindNoNewShopAreReportedAsFailures) {
  const nlohmann::json* shop = RegularShop([](const nlohmann::json&) { return true; });
  ASSERT_NE(shop, nullptr);
  const std::string name = (*shop)["name"];
  ASSERT_TRUE(Add(name));
  events_.ClearLog();

  const std::string cases[] = {
      name,                             // already monitored
      "",                               // an empty line
      "不存在的店铺名",                 // misspelt
      name.substr(0, name.size() - 3),  // a prefix of a real name: contained, never equal
  };
  for (const std::string& n : cases) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(Add(n));
    // Every failure, whatever its cause, logs the same line with the name as typed.
    EXPECT_EQ(events_.LogLines().back(), "[" + n + "]添加失败 或已在监控队列");
  }
  EXPECT_EQ(Shops().size(), 1u);
  // Only the first add stored a shop and appended a row.
  EXPECT_EQ(events_.ShopsAdded().size(), 1u);
}

TEST_F(ShopSearchTest, ReferencesInTheAnswerAreDecodedPerText) {
  // "&" is written as &amp; and quotes as &quot; in the answer; an area-less shop shows 未知.
  const nlohmann::json* ampersand = RegularShop([](const nlohmann::json& s) {
    return s["name"].get<std::string>().find('&') != std::string::npos;
  });
  const nlohmann::json* no_area =
      RegularShop([](const nlohmann::json& s) { return s["area"].get<std::string>().empty(); });
  ASSERT_NE(ampersand, nullptr);
  ASSERT_NE(no_area, nullptr);
  const nlohmann::json& quoted = SpecialShop("quot-name");

  for (const nlohmann::json* shop : {ampersand, no_area, &quoted}) {
    SCOPED_TRACE((*shop)["name"].get<std::string>());
    ASSERT_TRUE(Add((*shop)["name"]));
    const std::string area = (*shop)["area"];
    ExpectAdded(*shop, area.empty() ? "未知" : area);
  }
}

// The first candidate lacks a seller id and must be passed over, so the exact-match candidate
// after it is added.
TEST_F(ShopSearchTest, CandidateWithoutSellerIdIsPassedOver) {
  const nlohmann::json& twin = SpecialShop("twin-without-userid");
  const auto candidates = Candidates(twin["name"]);
  ASSERT_GE(candidates.size(), 2u);
  ASSERT_FALSE(candidates[0]["hasUserid"].get<bool>());  // listed first, no "userid="
  ASSERT_TRUE(Add(twin["name"]));
  ExpectAdded(twin, twin["area"]);
  EXPECT_EQ(Shops().size(), 1u);
}

// The apostrophe in the id must reach the store unchanged.
TEST_F(ShopSearchTest, ShopIdWithAQuoteIsStored) {
  const nlohmann::json& shop = SpecialShop("quote-id");
  ASSERT_NE(shop["id"].get<std::string>().find('\''), std::string::npos);
  ASSERT_TRUE(Add(shop["name"]));
  ExpectAdded(shop, shop["area"]);
}

}  // namespace
}  // namespace qinghe::testing
