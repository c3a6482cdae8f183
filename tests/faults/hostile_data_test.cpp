// Data the marketplace may hand over that could break a careless program: a shop id holding a
// single quote, titles with characters GBK does not have, and ids typed on the command line that
// read as SQL.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "cli_harness/cli_world.h"

namespace qinghe::testing {
namespace {

// The rows of a tab-separated listing after its header, split into cells.
std::vector<std::vector<std::string>> Rows(const std::string& out) {
  std::vector<std::vector<std::string>> rows;
  std::size_t start = out.find('\n');
  while (start != std::string::npos && start + 1 < out.size()) {
    const std::size_t end = out.find('\n', start + 1);
    const std::string line = out.substr(start + 1, end - start - 1);
    std::vector<std::string> cells;
    std::size_t from = 0;
    for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1) {
      cells.push_back(line.substr(from, tab - from));
    }
    cells.push_back(line.substr(from));
    rows.push_back(cells);
    start = end;
  }
  return rows;
}

class HostileDataTest : public CliWorld {
 protected:
  void SetUp() override {
    StartSim({"--shops", "1", "--items", "6"});
    quoted_ = SpecialShop("quote-id");
    emoji_ = SpecialShop("emoji-titles");
    regular_ = RegularShops().at(0);
    AddShops({quoted_.at("name"), emoji_.at("name"), regular_.at("name")});
    const CliResult run = Cli({"update"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
  }

  std::set<std::string> ShopIdsListed() const {
    const CliResult shops = Cli({"shops"});
    EXPECT_EQ(shops.exit_code, 0) << shops.err;
    std::set<std::string> ids;
    for (const auto& row : Rows(shops.out)) ids.insert(row.at(3));
    return ids;
  }

  nlohmann::json quoted_;
  nlohmann::json emoji_;
  nlohmann::json regular_;
};

TEST_F(HostileDataTest, AShopIdWithAQuoteWorksThroughEveryCommand) {
  const std::string id = quoted_.at("id");
  ASSERT_NE(id.find('\''), std::string::npos);
  ExpectShopsComplete({quoted_, emoji_, regular_});

  // Its counts are its own.
  const CliResult shops = Cli({"shops"});
  bool found = false;
  for (const auto& row : Rows(shops.out)) {
    if (row.at(3) != id) continue;
    found = true;
    const auto& counts = quoted_.at("counts");
    EXPECT_EQ(row.at(5), std::to_string(counts.at("all").get<int>()));
    EXPECT_EQ(row.at(6), std::to_string(counts.at("today").get<int>()));
    EXPECT_EQ(row.at(7), std::to_string(counts.at("yesterday").get<int>()));
  }
  EXPECT_TRUE(found) << shops.out;

  // Listing by that id shows its items and no others.
  const CliResult items = Cli({"items", "--shop", id, "--from", "2000-01-01", "--no-refresh"});
  ASSERT_EQ(items.exit_code, 0) << items.err;
  std::set<std::string> listed;
  for (const auto& row : Rows(items.out)) listed.insert(row.at(0));
  std::set<std::string> expected;
  for (const auto& item : quoted_.at("items")) expected.insert(item.at("itemId"));
  EXPECT_EQ(listed, expected);

  // Switching it off and deleting it touch that shop alone.
  ASSERT_EQ(Cli({"auto", "off", id}).exit_code, 0);
  const StoreReport switched = Store();
  for (const StoredShop& shop : switched.shops) {
    EXPECT_EQ(shop.auto_update.value_or(""), shop.id == id ? "否" : "是") << shop.name;
  }
  ASSERT_EQ(Cli({"delete", id}).exit_code, 0);
  EXPECT_EQ(ShopIdsListed(), (std::set<std::string>{emoji_.at("id"), regular_.at("id")}));
  // Its items stay stored.
  EXPECT_EQ(Store().items.size(),
            quoted_.at("items").size() + emoji_.at("items").size() + regular_.at("items").size());
}

TEST_F(HostileDataTest, IdsThatReadAsSqlMatchNothing) {
  const std::set<std::string> before = ShopIdsListed();
  ASSERT_EQ(before.size(), 3u);
  const std::size_t items_before = Store().items.size();
  for (const std::string hostile :
       {"1' OR '1'='1", "' OR ''='", "x'; DELETE FROM dpjk_dp; --", "%", "2201'4496' OR id<>'"}) {
    SCOPED_TRACE(hostile);
    const CliResult off = Cli({"auto", "off", hostile});
    EXPECT_EQ(off.exit_code, 1) << off.err;  // no shop has that id
    const CliResult del = Cli({"delete", hostile});
    EXPECT_EQ(del.exit_code, 1) << del.err;
    const CliResult items =
        Cli({"items", "--shop", hostile, "--from", "2000-01-01", "--no-refresh"});
    EXPECT_EQ(items.exit_code, 0) << items.err;
    EXPECT_TRUE(Rows(items.out).empty()) << items.out;
  }
  EXPECT_EQ(ShopIdsListed(), before);
  const StoreReport report = Store();
  EXPECT_EQ(report.items.size(), items_before);
  for (const StoredShop& shop : report.shops) EXPECT_EQ(shop.auto_update.value_or(""), "是");
  EXPECT_EQ(report.Problems(), "");
}

TEST_F(HostileDataTest, TitlesOutsideGbkAreStoredAndShownUnchanged) {
  // The data set's emoji shop, checked against what was served.
  ExpectStoreSound();
  const CliResult items =
      Cli({"items", "--shop", emoji_.at("id"), "--from", "2000-01-01", "--no-refresh"});
  ASSERT_EQ(items.exit_code, 0) << items.err;
  for (const auto& item : emoji_.at("items")) {
    EXPECT_NE(items.out.find(item.at("title").get<std::string>()), std::string::npos)
        << item.at("title") << "\n"
        << items.out;
  }
}

class TitleFaultTest : public CliWorld {};

TEST_F(TitleFaultTest, EveryTitleServedOutsideGbkIsStoredExactly) {
  // The simulator's title fault: emoji, a character beyond the BMP, Hangul, a quote and a
  // backslash in every item's title.
  StartSim({"--shops", "1", "--items", "6", "--no-specials"});
  const auto shops = RegularShops();
  AddShops({shops[0].at("name")});
  ASSERT_TRUE(Control().AddFault("emoji-title"));
  const CliResult run = Cli({"update"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::string title = "😀𠮷한정 \"特价\"\\新品🎉";
  ExpectShopsComplete(shops, title);
  for (const StoredItem& item : Store().items) EXPECT_EQ(item.Text("title"), title);
}

}  // namespace
}  // namespace qinghe::testing
