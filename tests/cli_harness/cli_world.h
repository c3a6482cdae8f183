#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli_harness/cli_process.h"
#include "cli_harness/store_check.h"
#include "support/market_sim.h"

namespace qinghe::testing {

// An end-to-end test's world: a fresh data folder, the simulator on a free loopback port and
// qinghe-cli pointed at both, with no pacing and short request time limits.
class CliWorld : public ::testing::Test {
 protected:
  CliWorld();
  ~CliWorld() override;

  // Starts the simulator with `args` added to "--seed 11"; fails the test when it cannot.
  void StartSim(const std::vector<std::string>& args);
  MarketSimControl Control() const;
  nlohmann::json Dataset() const;

  // The options every run gets: data folder, market, pacing and time limit, then `extra`.
  std::vector<std::string> Options(const std::vector<std::string>& extra = {}) const;
  // Runs one command (its words after the options) to its end.
  CliResult Cli(const std::vector<std::string>& command,
                std::chrono::milliseconds timeout = std::chrono::seconds(90)) const;
  std::unique_ptr<CliProcess> StartCli(const std::vector<std::string>& command) const;

  // Starts `command`, waits until the simulator has logged `requests` requests since the log
  // was last cleared (at most a minute: a run that ends or stalls is killed all the same), waits
  // `delay` more, then kills the run with SIGKILL and returns how it ended.
  CliResult KillAfterRequests(const std::vector<std::string>& command, long requests,
                              std::chrono::milliseconds delay) const;

  // Adds the shops by name and checks that the add succeeded.
  void AddShops(const std::vector<std::string>& names);
  // Shops of the data set: the regular ones, or the one with a given "special".
  std::vector<nlohmann::json> RegularShops() const;
  nlohmann::json SpecialShop(const std::string& special) const;
  static std::vector<std::string> Names(const std::vector<nlohmann::json>& shops);

  // A whole minute a little before now (Unix seconds), for a simulator and a program that both
  // run with a fixed clock; as local "yyyy-MM-dd HH:mm:ss" for qinghe-cli --now, `days` later.
  static int64_t FixedStart();
  static std::string ClockText(int64_t start, int days);

  StoreReport Store() const { return CheckStore(dir_ / "sj.db"); }
  // Fails the test when sj.db is unsound or disagrees with the data set.
  void ExpectStoreSound(const std::string& title_override = {}) const;
  // After a clean run: every walked item of these shops stored once, with its details.
  void ExpectShopsComplete(const std::vector<nlohmann::json>& shops,
                           const std::string& title_override = {}) const;

  std::filesystem::path dir_;
  std::unique_ptr<MarketSim> sim_;
  long pace_ms_ = 0;
  long timeout_ms_ = 2000;
  // The first back-off wait after a traffic refusal: short, so a refused run ends quickly.
  long backoff_ms_ = 5;
  std::vector<std::string> extra_options_;
};

}  // namespace qinghe::testing
