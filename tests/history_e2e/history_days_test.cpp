// Ten days of details refreshes against the simulator, its clock and qinghe-cli's moved on a day
// at a time: the history keeps one line per reading that changed something, and the ranking of
// new items by favourites gained per day is the simulator's own order of growth.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cli_harness/cli_world.h"

namespace qinghe::testing {
namespace {

constexpr int kDays = 10;

class HistoryDaysTest : public CliWorld {
 protected:
  void SetUp() override {
    start_ = FixedStart();
    StartSim({"--shops", "3", "--items", "12", "--no-specials", "--now", std::to_string(start_)});
    AddShops(Names(RegularShops()));
    // Day 0: the walk stores every item with its first details.
    const CliResult first = Cli({"--now", ClockText(start_, 0), "update"});
    ASSERT_EQ(first.exit_code, 0) << first.err;
    for (int day = 1; day <= kDays; ++day) {
      ASSERT_TRUE(Control().SetClockDays(day));
      const CliResult refresh =
          Cli({"--now", ClockText(start_, day), "items", "--from", "2000-01-01"});
      ASSERT_EQ(refresh.exit_code, 0) << refresh.err;
    }
    for (const auto& item : Control().Growth()) growth_[item.at("itemId")] = item;
  }

  nlohmann::json Json(const std::vector<std::string>& command) const {
    std::vector<std::string> args = {"--now", ClockText(start_, kDays)};
    args.insert(args.end(), command.begin(), command.end());
    args.insert(args.end(), {"--format", "json"});
    const CliResult r = Cli(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return nlohmann::json::parse(r.out, nullptr, false);
  }

  // The readings that changed something: day 0, every day a count grew or the price dropped,
  // until the day the item went off the shelf, which is its last line.
  static std::vector<int> ChangedDays(const nlohmann::json& growth) {
    const int off = growth.at("offShelfDay").get<int>();
    const bool moves = growth.at("favsPerDay").get<int>() > 0;
    std::vector<int> days = {0};
    for (int day = 1; day <= kDays && (off == 0 || day <= off); ++day) {
      if (moves || day == off || day == growth.at("priceDropDay").get<int>()) days.push_back(day);
    }
    return days;
  }

  int64_t start_ = 0;
  std::map<std::string, nlohmann::json> growth_;
};

TEST_F(HistoryDaysTest, OneLinePerChangedReadingAndTheFastestGrowingNewItemsFirst) {
  // Every kind of item the simulator grows: moving, standing still, dropping in price, gone.
  std::map<std::string, std::string> kinds;
  for (const auto& [id, g] : growth_) {
    if (g.at("offShelfDay").get<int>() != 0) kinds.emplace("gone", id);
    if (g.at("favsPerDay").get<int>() == 0 && g.at("priceDropDay").get<int>() == 0 &&
        g.at("offShelfDay").get<int>() == 0)
      kinds.emplace("still", id);
    if (g.at("favsPerDay").get<int>() > 0 && g.at("priceDropDay").get<int>() != 0 &&
        g.at("offShelfDay").get<int>() == 0)
      kinds.emplace("price drop", id);
    if (g.at("favsPerDay").get<int>() > 0 && g.at("offShelfDay").get<int>() == 0)
      kinds.emplace("moving", id);
  }
  ASSERT_EQ(kinds.size(), 4u) << "the data set lacks a kind of item";
  for (const auto& [kind, id] : kinds) {
    SCOPED_TRACE(kind + " " + id);
    const nlohmann::json& g = growth_.at(id);
    const nlohmann::json lines = Json({"history", id});
    const std::vector<int> days = ChangedDays(g);
    ASSERT_EQ(lines.size(), days.size()) << lines.dump(1);
    for (std::size_t k = 0; k < days.size(); ++k) {
      EXPECT_EQ(lines[k].at("读取时间"), ClockText(start_, days[k]));
    }
    // Favourites grow by the same amount every day the item is on sale.
    const std::size_t last_live = days.size() - (kind == "gone" ? 2 : 1);
    EXPECT_EQ(std::stoll(lines[last_live].at("收藏").get<std::string>()) -
                  std::stoll(lines.front().at("收藏").get<std::string>()),
              g.at("favsPerDay").get<int64_t>() * days[last_live]);
    EXPECT_EQ(lines.back().at("状态"), kind == "gone" ? "已下架" : "在售");
    if (kind == "price drop") {
      const auto drop = static_cast<std::size_t>(g.at("priceDropDay").get<int>());
      EXPECT_LT(std::stod(lines[drop].at("促销价").get<std::string>()),
                std::stod(lines[drop - 1].at("促销价").get<std::string>()));
    }
  }

  // The ranking: every item was first read on day 0, so the simulator's order of favourites
  // a day is the true order; the gone item ranks by its days on sale.
  const nlohmann::json top = Json({"top", "--by", "favs"});
  ASSERT_EQ(top.size(), 20u);
  const nlohmann::json truth = Control().Growth();
  for (std::size_t rank = 0; rank < top.size(); ++rank) {
    SCOPED_TRACE(rank);
    EXPECT_EQ(top[rank].at("宝贝id"), truth[rank].at("itemId"));
    EXPECT_EQ(top[rank].at("日均收藏增长"),
              std::to_string(truth[rank].at("favsPerDay").get<int>()));
  }
  // One shop and a shorter list: the same order restricted to that shop.
  const std::string shop = truth[0].at("shopId");
  const nlohmann::json shop_top = Json({"top", "--by", "favs", "--shop", shop, "--limit", "3"});
  std::vector<std::string> expected;
  for (const auto& g : truth) {
    if (g.at("shopId") == shop && expected.size() < 3) expected.push_back(g.at("itemId"));
  }
  ASSERT_EQ(shop_top.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k)
    EXPECT_EQ(shop_top[k].at("宝贝id"), expected[k]);
}

}  // namespace
}  // namespace qinghe::testing
