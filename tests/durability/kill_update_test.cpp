// An update killed with SIGKILL at any moment (inside a write, between an insert and its details,
// before a shop is stamped) loses nothing that the next clean run cannot finish: at the end
// every item is stored exactly once with its details, and the file passes integrity_check.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>

#include "cli_harness/cli_world.h"

namespace qinghe::testing {
namespace {

using namespace std::chrono_literals;

class KillUpdateTest : public CliWorld {};

TEST_F(KillUpdateTest, TwentyKillsAtRandomMomentsEachFollowedByACleanRun) {
  pace_ms_ = 2;
  StartSim({"--shops", "3", "--items", "14", "--no-specials"});
  const std::vector<nlohmann::json> shops = RegularShops();
  AddShops(Names(shops));
  // The shops alone: the starting point every round copies.
  const std::filesystem::path fresh = dir_ / "fresh.db";
  std::filesystem::copy_file(dir_ / "sj.db", fresh);

  // How many gateway requests one whole run makes. A kill's moment is a point in that
  // progress (the n-th request) plus a few milliseconds, so the kills spread over the run
  // however fast or slow the machine is at the time.
  ASSERT_TRUE(Control().ClearLog());
  const CliResult whole = Cli({"update"});
  ASSERT_EQ(whole.exit_code, 0) << whole.err;
  const auto requests_of_a_run = static_cast<long>(Control().Log().size());
  ASSERT_GT(requests_of_a_run, 40);
  ExpectShopsComplete(shops);

  std::mt19937 random(20240611);  // fixed seed: the same moments on every run
  std::uniform_int_distribution<long> request(0, requests_of_a_run - 1);
  std::uniform_int_distribution<long> extra_ms(0, 10);
  int killed_mid_run = 0;
  int left_partial = 0;  // rounds whose kill left some items to the clean run
  int left_journal = 0;  // rounds whose kill fell inside a write transaction
  std::size_t all_items = 0;
  for (const auto& shop : shops) all_items += WalkedItems(shop).size();
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::filesystem::copy_file(fresh, dir_ / "sj.db",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(dir_ / "sj.db-journal");

    ASSERT_TRUE(Control().ClearLog());
    // The kill's moment: the chosen request, then a few milliseconds.
    const long kill_after = request(random);
    const auto delay = std::chrono::milliseconds(extra_ms(random));
    const CliResult killed = KillAfterRequests({"update"}, kill_after, delay);
    killed_mid_run += killed.signal == SIGKILL;
    const std::filesystem::path journal = dir_ / "sj.db-journal";
    left_journal += std::filesystem::exists(journal) && std::filesystem::file_size(journal) > 0;

    // What the kill left is a sound file: each item whole, none twice.
    const StoreReport left = Store();
    left_partial += left.items.size() < all_items || !left.items_without_details.empty();
    EXPECT_EQ(left.Problems(), "");
    EXPECT_TRUE(CompareWithDataset(left, Dataset()).empty());

    const CliResult clean = Cli({"update"});
    ASSERT_EQ(clean.exit_code, 0) << clean.err;
    ExpectShopsComplete(shops);
    if (HasFailure()) break;
  }
  // Most kills must land inside the run, or the test proves nothing.
  EXPECT_GE(killed_mid_run, 15);
  std::printf("kills inside the run: %d/20, leaving work undone: %d, inside a write: %d\n",
              killed_mid_run, left_partial, left_journal);
}

}  // namespace
}  // namespace qinghe::testing
