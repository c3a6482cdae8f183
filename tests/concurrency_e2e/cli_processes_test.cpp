// Two programs on one sj.db, as when the window is open while a scheduled qinghe-cli update
// runs: an update in one process, analysis loads (with details refresh) and shop listings in
// others, all at once. Every run ends well and the file stays sound; in the sanitizer builds
// each process also checks itself.
#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "cli_harness/cli_world.h"

namespace qinghe::testing {
namespace {

using namespace std::chrono_literals;

class CliProcessesTest : public CliWorld {};

TEST_F(CliProcessesTest, UpdateWhileOtherProcessesListAndRefresh) {
  pace_ms_ = 5;
  StartSim({"--shops", "3", "--items", "12", "--no-specials"});
  const auto shops = RegularShops();
  AddShops(Names(shops));

  auto update = StartCli({"update"});
  ASSERT_TRUE(update);
  std::vector<CliResult> others;
  for (int round = 0; round < 3; ++round) {
    auto items = StartCli({"items", "--from", "2000-01-01"});
    auto listing = StartCli({"shops"});
    ASSERT_TRUE(items && listing);
    others.push_back(items->Wait(90s));
    others.push_back(listing->Wait(90s));
  }
  const CliResult updated = update->Wait(90s);
  ASSERT_FALSE(updated.timed_out);
  EXPECT_EQ(updated.exit_code, 0) << updated.err;
  for (const CliResult& run : others) {
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // Each listed item once.
    std::set<std::string> lines;
    std::size_t count = 0;
    for (std::size_t from = 0, end; (end = run.out.find('\n', from)) != std::string::npos;
         from = end + 1) {
      lines.insert(run.out.substr(from, end - from));
      ++count;
    }
    EXPECT_EQ(lines.size(), count) << run.out;
  }
  ExpectShopsComplete(shops);
}

}  // namespace
}  // namespace qinghe::testing
