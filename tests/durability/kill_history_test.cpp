// A details refresh killed with SIGKILL at any moment leaves every item's details and its
// history reading together: no reading without its item update, no update without its reading.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <random>

#include "cli_harness/cli_world.h"

namespace qinghe::testing {
namespace {

class KillHistoryTest : public CliWorld {};

TEST_F(KillHistoryTest, KillsDuringADetailsRefreshKeepDetailsAndHistoryTogether) {
  pace_ms_ = 2;
  const int64_t start = FixedStart();
  StartSim({"--shops", "2", "--items", "14", "--no-specials", "--now", std::to_string(start)});
  AddShops(Names(RegularShops()));
  const CliResult first = Cli({"--now", ClockText(start, 0), "update"});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  ASSERT_EQ(Store().Problems(), "");
  // The day-0 store every round starts from; on day 1 every refresh is a new reading.
  const std::filesystem::path day0 = dir_ / "day0.db";
  std::filesystem::copy_file(dir_ / "sj.db", day0);
  ASSERT_TRUE(Control().SetClockDays(1));
  const std::vector<std::string> refresh = {"--now", ClockText(start, 1), "items", "--from",
                                            "2000-01-01"};

  ASSERT_TRUE(Control().ClearLog());
  const CliResult whole = Cli(refresh);
  ASSERT_EQ(whole.exit_code, 0) << whole.err;
  const auto requests_of_a_run = static_cast<long>(Control().Log().size());
  ASSERT_GT(requests_of_a_run, 20);
  EXPECT_EQ(Store().Problems(), "");

  std::mt19937 random(20261213);  // fixed seed: the same moments on every run
  std::uniform_int_distribution<long> request(0, requests_of_a_run - 1);
  std::uniform_int_distribution<long> extra_ms(0, 3);
  int killed_mid_run = 0;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::filesystem::copy_file(day0, dir_ / "sj.db",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(dir_ / "sj.db-journal");
    ASSERT_TRUE(Control().ClearLog());
    const CliResult killed =
        KillAfterRequests(refresh, request(random), std::chrono::milliseconds(extra_ms(random)));
    killed_mid_run += killed.signal == SIGKILL;

    // Opening the file rolls back a transaction the kill cut short; what remains agrees.
    const StoreReport left = Store();
    EXPECT_EQ(left.Problems(), "");
    EXPECT_TRUE(left.history_mismatches.empty());
    if (HasFailure()) break;
  }
  EXPECT_GE(killed_mid_run, 9);
}

}  // namespace
}  // namespace qinghe::testing
