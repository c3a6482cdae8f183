#pragma once

// One qinghe-market-sim for a test suite, with its control endpoints, and the marketplace
// addresses pointing at it.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "market/endpoints.h"
#include "support/market_sim.h"

namespace qinghe::testing {

class LoginSim {
 public:
  static void Start() {
    sim_ = MarketSim::Start({"--seed", "7"});
    ASSERT_NE(sim_, nullptr);
  }
  static void Stop() { sim_.reset(); }
  static void Reset() {
    sim_->Control().ClearFaults();
    sim_->Control().ClearLog();
  }

  static std::string Base() { return sim_->BaseUrl(); }
  static Endpoints Hosts() { return Endpoints::WithMarketBase(Base()); }
  static const MarketSimControl& Control() { return sim_->Control(); }

  // How many requests of a kind ("token", "login", ...) the log holds.
  static int Count(const std::string& kind) { return sim_->CountRequests(kind); }

 private:
  static inline std::unique_ptr<MarketSim> sim_;
};

}  // namespace qinghe::testing
