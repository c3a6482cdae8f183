#pragma once

// One qinghe-market-sim for a test suite, with its control endpoints, and the marketplace
// addresses pointing at it.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "market/endpoints.h"
#include "support/market_sim_control.h"
#include "support/market_sim_process.h"

namespace qinghe::testing {

class LoginSim {
 public:
  static void Start() {
    std::string error;
    process_ = MarketSimProcess::Start({"--seed", "7"}, &error);
    ASSERT_NE(process_, nullptr) << error;
    control_ = std::make_unique<MarketSimControl>(process_->port());
  }
  static void Stop() {
    control_.reset();
    process_.reset();
  }
  static void Reset() {
    control_->ClearFaults();
    control_->ClearLog();
  }

  static std::string Base() { return process_->BaseUrl(); }
  static Endpoints Hosts() { return Endpoints::WithMarketBase(Base()); }
  static MarketSimControl& Control() { return *control_; }

  // How many requests of a kind ("token", "login", ...) the log holds.
  static int Count(const std::string& kind) {
    int n = 0;
    for (const auto& entry : control_->Log()) n += entry.value("kind", "") == kind ? 1 : 0;
    return n;
  }

 private:
  static inline std::unique_ptr<MarketSimProcess> process_;
  static inline std::unique_ptr<MarketSimControl> control_;
};

}  // namespace qinghe::testing
