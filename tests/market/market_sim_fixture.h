#pragma once

// A fixture for end-to-end tests of the marketplace client: one qinghe-market-sim per test
// suite on a free loopback port, and per test a fresh sj.db, session and recording ports.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "market/market_context.h"
#include "market/mtop_get.h"
#include "recording_ports.h"
#include "store/empty_store.h"
#include "store/local_db.h"
#include "support/market_sim_control.h"
#include "support/market_sim_process.h"
#include "web/session.h"

namespace qinghe::testing {

// The simulator's paths of the two signed calls of a walk.
inline constexpr std::string_view kListPath = "/h5/mtop.shop.newarrival.list.get/1.1/";
inline constexpr std::string_view kDetailsPath = "/h5/mtop.taobao.detail.getdetail/6.0/";

class MarketSimTest : public ::testing::Test {
 protected:
  static constexpr int kSeed = 7;

  static void SetUpTestSuite() {
    std::string error;
    sim_ = MarketSimProcess::Start({"--seed", std::to_string(kSeed)}, &error);
    ASSERT_NE(sim_, nullptr) << error;
    control_ = std::make_unique<MarketSimControl>(sim_->port());
    dataset_ = control_->Dataset();
    ASSERT_TRUE(dataset_.is_object());
  }
  static void TearDownTestSuite() {
    control_.reset();
    sim_.reset();
  }

  void SetUp() override {
    ASSERT_NE(sim_, nullptr);
    ASSERT_TRUE(control_->ClearFaults());
    ASSERT_TRUE(control_->ClearLog());
    char pattern[] = "/tmp/qinghe-market-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    ASSERT_TRUE(OpenLocalStore(db_, folder_ / "sj.db"));
  }
  void TearDown() override {
    db_.Close();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  static std::string Base() { return sim_->BaseUrl(); }

  static void ClearFaults() { ASSERT_TRUE(control_->ClearFaults()); }
  static void ClearSimLog() { ASSERT_TRUE(control_->ClearLog()); }
  static void AddFault(const std::string& kind, const std::string& path_prefix = "") {
    ASSERT_TRUE(control_->AddFault(kind, std::nullopt, path_prefix));
  }

  // How many requests for `path` the simulator received since its log was last cleared.
  static int CountRequests(std::string_view path) {
    int n = 0;
    for (const auto& entry : control_->Log()) n += entry.value("path", "") == path;
    return n;
  }

  // The simulator's shop with this "special" mark, or the first regular shop satisfying `pred`.
  static const nlohmann::json& SpecialShop(std::string_view special) {
    for (const auto& shop : dataset_["shops"]) {
      if (shop["special"] == special) return shop;
    }
    ADD_FAILURE() << "no special shop " << special;
    return dataset_["shops"][0];
  }
  template <typename Pred>
  static const nlohmann::json* RegularShop(Pred pred) {
    for (const auto& shop : dataset_["shops"]) {
      if (shop["special"] == "" && pred(shop)) return &shop;
    }
    return nullptr;
  }

  MarketContext Context() {
    MarketContext c;
    c.endpoints = Endpoints::WithMarketBase(Base());
    c.session = &session_;
    c.db = &db_;
    c.log = &log_;
    c.messages = &messages_;
    c.pacing = std::chrono::milliseconds(0);
    c.backoff_base = std::chrono::milliseconds(1);
    c.timeout_seconds = 10;
    return c;
  }

  void Login() {
    const std::string token = FetchMtopToken(session_, Endpoints::WithMarketBase(Base()), {}, 10);
    ASSERT_EQ(token.size(), 32u) << token;
  }

  static std::unique_ptr<MarketSimProcess> sim_;
  static std::unique_ptr<MarketSimControl> control_;
  static nlohmann::json dataset_;

  std::filesystem::path folder_;
  LocalDb db_;
  Session session_;
  RecordingLog log_;
  QueuedMessages messages_;
};

inline std::unique_ptr<MarketSimProcess> MarketSimTest::sim_;
inline std::unique_ptr<MarketSimControl> MarketSimTest::control_;
inline nlohmann::json MarketSimTest::dataset_;

}  // namespace qinghe::testing
