// qinghe-cli --browser against a marketplace that answers only what a browser page asks: the
// browser adds and updates, the direct transport meets the check, the stop ends a slow run, and
// a kill at any moment leaves a sound store.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "browser_guard.h"
#include "cli_harness/cli_world.h"
#include "support/wait_until.h"
#include "web/browser_identity.h"

namespace qinghe::testing {
namespace {

using namespace std::chrono_literals;

class CliBrowserTest : public CliWorld {
 protected:
  CliBrowserTest() {
    // A run's browser starts in a second or two; the calls themselves are on loopback.
    timeout_ms_ = 10000;
  }

  // Every start serves three shops of eight regular items and answers only browser requests.
  void StartMarket(std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--shops",       "3", "--items", "8", "--no-specials",
                                     "--browser-only"};
    args.insert(args.end(), more.begin(), more.end());
    StartSim(args);
  }

  CliResult Browser(const std::vector<std::string>& command) const {
    std::vector<std::string> words = {"--browser"};
    words.insert(words.end(), command.begin(), command.end());
    // Browser runs get two minutes, since each starts its own browser.
    return Cli(words, 120s);
  }
};

TEST_F(CliBrowserTest, TheBrowserAddsAndUpdatesWhereTheDirectTransportMeetsTheCheck) {
  StartMarket();
  const std::vector<nlohmann::json> shops = RegularShops();
  const CliResult add = Browser([&] {
    std::vector<std::string> words = {"add"};
    for (const std::string& name : Names(shops)) words.push_back(name);
    return words;
  }());
  ASSERT_EQ(add.exit_code, 0) << add.err;

  // The direct transport is refused at its first call: a check, nothing stamped or stored.
  ASSERT_TRUE(Control().ClearLog());
  // Without --browser the update is refused with exit 4 and the check message, before any shop is
  // stamped or any item stored.
  const CliResult direct = Cli({"update"});
  EXPECT_EQ(direct.exit_code, 4) << direct.err;
  EXPECT_NE(direct.err.find("需要安全验证"), std::string::npos) << direct.err;
  StoreReport before = Store();
  EXPECT_TRUE(before.items.empty());
  for (const StoredShop& shop : before.shops) {
    EXPECT_TRUE(!shop.refreshed_at || shop.refreshed_at->empty()) << shop.name;
  }

  // The browser: every shop walked, every item with its details.
  const auto start = std::chrono::system_clock::now();
  ASSERT_TRUE(Control().ClearLog());
  const CliResult update = Browser({"update"});
  ASSERT_EQ(update.exit_code, 0) << update.err;
  ExpectShopsComplete(shops);
  for (const StoredShop& shop : Store().shops) {
    EXPECT_TRUE(shop.refreshed_at && !shop.refreshed_at->empty()) << shop.name;
  }

  // Every gateway call carried the browser's identity and a fresh anti-bot cookie.
  const int64_t start_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(start.time_since_epoch()).count();
  int gateway_calls = 0;
  for (const auto& entry : Control().Log()) {
    const std::string kind = entry["kind"];
    // Only token, list and details calls are checked; other logged requests are skipped.
    if (kind != "token" && kind != "list" && kind != "details") continue;
    ++gateway_calls;
    std::map<std::string, std::string> headers;
    for (const auto& header : entry["headers"]) headers[header[0]] = header[1];
    std::string anti_bot;
    for (const auto& cookie : entry["cookies"]) {
      if (cookie[0] == sim::kAntiBotCookie) anti_bot = cookie[1];
    }
    EXPECT_EQ(headers["User-Agent"], kDesktopUserAgent) << kind;
    EXPECT_EQ(headers["Sec-Fetch-Mode"], "cors") << kind;
    ASSERT_FALSE(anti_bot.empty()) << kind;
    // The cookie value opens with its creation time in milliseconds before the first '-', and that
    // time may be at most the freshness window before the test began.
    const int64_t made = std::stoll(anti_bot.substr(0, anti_bot.find('-')));
    EXPECT_TRUE(sim::AntiBotFresh(anti_bot, headers["User-Agent"], made));
    EXPECT_GE(made, start_ms - sim::kAntiBotFreshMs);
  }
  // Three shops of eight items give 3 + 3 × 8 = 27; the run must make more gateway calls than
  // that.
  EXPECT_GT(gateway_calls, 3 + 3 * 8);
}

TEST_F(CliBrowserTest, TheTokenRenewalWorksThroughTheBrowser) {
  // With the simulator's token-rotate fault the browser run still completes every shop and never
  // logs the login-loss line.
  StartMarket({"--fault", "token-rotate=4"});
  const std::vector<nlohmann::json> shops = RegularShops();
  std::vector<std::string> add = {"add"};
  for (const std::string& name : Names(shops)) add.push_back(name);
  ASSERT_EQ(Browser(add).exit_code, 0);
  const CliResult update = Browser({"update"});
  ASSERT_EQ(update.exit_code, 0) << update.err;
  ExpectShopsComplete(shops);
  EXPECT_EQ(update.err.find("可能登陆失效"), std::string::npos) << update.err;
}

TEST_F(CliBrowserTest, TheStopDuringASlowAnswerEndsTheRun) {
  // A latency fault on the details path holds that answer back, so SIGINT arrives while the CLI
  // waits on it.
  StartMarket({"--fault", "latency=25000&path=/h5/mtop.taobao.detail"});
  const std::vector<nlohmann::json> shops = RegularShops();
  std::vector<std::string> add = {"add", Names(shops)[0]};
  ASSERT_EQ(Browser(add).exit_code, 0);
  ASSERT_TRUE(Control().ClearLog());
  auto run = StartCli({"--browser", "update"});
  const auto details_asked = [&] {
    for (const auto& entry : Control().Log()) {
      if (entry["kind"] == "details") return true;
    }
    return false;
  };
  ASSERT_TRUE(WaitUntil(details_asked, 60s, 20ms));
  // The pause makes sure the details request is in flight, not just sent, when the signal comes.
  std::this_thread::sleep_for(300ms);  // the details answer is being waited for
  const auto stopped_at = std::chrono::steady_clock::now();
  run->Signal(SIGINT);
  const CliResult ended = run->Wait(20s);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - stopped_at);
  std::printf("Ctrl-C to exit during a slow answer: %lld ms\n",
              static_cast<long long>(took.count()));
  EXPECT_FALSE(ended.timed_out);
  EXPECT_EQ(ended.exit_code, 130) << ended.err;
  ExpectStoreSound();
}

TEST_F(CliBrowserTest, AKillAtAnyMomentLeavesASoundStore) {
  StartMarket();
  const std::vector<nlohmann::json> shops = RegularShops();
  std::vector<std::string> add = {"add"};
  for (const std::string& name : Names(shops)) add.push_back(name);
  ASSERT_EQ(Browser(add).exit_code, 0);
  // A copy of the store with the shops added and no update yet, restored before each round.
  const std::filesystem::path fresh = dir_ / "fresh.db";
  std::filesystem::copy_file(dir_ / "sj.db", fresh);

  // A fixed seed repeats the same kill points on every run of the test.
  std::mt19937 random(20261214);
  std::uniform_int_distribution<long> request(1, 30);
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::filesystem::copy_file(fresh, dir_ / "sj.db",
                               std::filesystem::copy_options::overwrite_existing);
    // Removing the journal stops SQLite from rolling a killed run's leftover journal into the
    // restored copy.
    std::filesystem::remove(dir_ / "sj.db-journal");
    ASSERT_TRUE(Control().ClearLog());
    // Kills the browser update after a random 1 to 30 requests; the store must stay sound and a
    // clean update must still complete every shop.
    KillAfterRequests({"--browser", "update"}, request(random), 3ms);
    ExpectStoreSound();
    const CliResult clean = Browser({"update"});
    ASSERT_EQ(clean.exit_code, 0) << clean.err;
    ExpectShopsComplete(shops);
  }
}

TEST_F(CliBrowserTest, ABadCookieFileIsRefusedNamingItAndNothingIsImported) {
  StartMarket();
  const std::filesystem::path missing = dir_ / "missing.txt";
  const std::filesystem::path unreadable = dir_ / "unreadable";
  std::filesystem::create_directory(unreadable);  // a folder cannot be read as a file
  const std::filesystem::path malformed = dir_ / "malformed.txt";
  // "soon" stands in the fifth field, the Netscape format's numeric expiry.
  std::ofstream(malformed)
      << "# Netscape HTTP Cookie File\n.taobao.com\tTRUE\t/\tFALSE\tsoon\tx\t1\n";
  const std::filesystem::path empty = dir_ / "empty.txt";
  std::ofstream(empty) << "\n";
  // Each of the four bad files, with and without --browser, must exit 2 with the file's path in
  // the log.
  for (const std::filesystem::path& file : {missing, unreadable, malformed, empty}) {
    for (const bool browser : {false, true}) {
      SCOPED_TRACE(file.filename().string() + (browser ? " --browser" : ""));
      std::vector<std::string> words = {"--cookies-file", file.string()};
      if (browser) words.push_back("--browser");
      words.push_back("update");
      const CliResult run = Cli(words);
      EXPECT_EQ(run.exit_code, 2) << run.err;
      EXPECT_NE(run.err.find(file.string()), std::string::npos) << run.err;
    }
  }
  // Nothing reached the marketplace, and no profile was made.
  EXPECT_TRUE(Control().Log().empty());
  // No browser profile folder means no browser was started for a refused file.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "browser-profile"));
}

}  // namespace
}  // namespace qinghe::testing
