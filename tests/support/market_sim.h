#pragma once

// The simulator as a test uses it: started on a free loopback port (a start that fails fails
// the test and says why), its control endpoints, and the data set it started with. A test keeps
// one for itself; a suite shares one through MarketSimSuite.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/market_sim_control.h"
#include "support/market_sim_process.h"

namespace qinghe::testing {

class MarketSim {
 public:
  // Starts qinghe-market-sim with `args` and reads its data set. On failure adds a test failure
  // naming the cause and returns nullptr.
  static std::unique_ptr<MarketSim> Start(const std::vector<std::string>& args);

  int port() const { return process_->port(); }
  std::string BaseUrl() const { return process_->BaseUrl(); }
  MarketSimProcess& process() { return *process_; }
  const MarketSimControl& Control() const { return control_; }
  // The data set as it was at the start (the simulator is deterministic); null for a simulator
  // serving HTTPS (--tls), whose control endpoints this does not reach.
  const nlohmann::json& Dataset() const { return dataset_; }
  const nlohmann::json& Shop(std::size_t i) const { return dataset_["shops"][i]; }

  // The logged requests of a kind ("token", "list", "details", ...) since the log was last
  // cleared; with `query_part`, only those whose query contains it.
  int CountRequests(std::string_view kind, std::string_view query_part = {}) const;

 private:
  MarketSim(std::unique_ptr<MarketSimProcess> process, nlohmann::json dataset);

  std::unique_ptr<MarketSimProcess> process_;
  MarketSimControl control_;
  nlohmann::json dataset_;
};

// The base of a suite whose tests share one simulator, started with `Suite::SimArgs()` before the
// suite's first test and stopped after its last:
//
//   class SearchTest : public MarketSimSuite<SearchTest> {
//    public:
//     static std::vector<std::string> SimArgs() { return {"--seed", "5"}; }
//   };
//
// A test of the suite fails at its start when the simulator did not start.
template <typename Suite>
class MarketSimSuite : public ::testing::Test {
 public:
  static void SetUpTestSuite() { sim_ = MarketSim::Start(Suite::SimArgs()); }
  static void TearDownTestSuite() { sim_.reset(); }

 protected:
  void SetUp() override { ASSERT_NE(sim_, nullptr) << "the suite's simulator did not start"; }

  static inline std::unique_ptr<MarketSim> sim_;
};

}  // namespace qinghe::testing
