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
#include "sim_launcher.h"
#include "store/empty_store.h"
#include "store/local_db.h"
#include "web/http_object_request.h"
#include "web/session.h"

namespace qinghe::testing {

class MarketSimTest : public ::testing::Test {
 protected:
  static constexpr int kSeed = 7;

  static void SetUpTestSuite() {
    sim_ = std::make_unique<MarketSimProcess>(MarketSimProcess::Options{.seed = kSeed});
    ASSERT_TRUE(sim_->Running()) << "qinghe-market-sim did not start";
    dataset_ = nlohmann::json::parse(SimGet("/__sim/dataset"));
  }
  static void TearDownTestSuite() { sim_.reset(); }

  void SetUp() override {
    SimPost("/__sim/faults/clear");
    SimPost("/__sim/log/clear");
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

  static std::string SimGet(std::string_view path) {
    HttpObjectParams p;
    p.url = Base() + std::string(path);
    return HttpObjectRequest(p).body;
  }
  static void SimPost(std::string_view path) {
    HttpObjectParams p;
    p.url = Base() + std::string(path);
    p.method_index = 1;
    HttpObjectRequest(p);
  }
  // Adds a fault rule, e.g. "kind=truncate&path=/h5/mtop.shop.newarrival.list.get&count=1".
  static void AddFault(std::string_view query) { SimPost("/__sim/faults?" + std::string(query)); }

  // The paths of the requests the simulator received since the last clear, oldest first.
  static nlohmann::json SimLog() { return nlohmann::json::parse(SimGet("/__sim/log")); }
  static int CountRequests(std::string_view path) {
    int n = 0;
    for (const auto& entry : SimLog()) n += entry.value("path", "") == path;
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
    c.timeout_seconds = 10;
    return c;
  }

  void Login() {
    const std::string token = FetchMtopToken(session_, Endpoints::WithMarketBase(Base()), {}, 10);
    ASSERT_EQ(token.size(), 32u) << token;
  }

  static std::unique_ptr<MarketSimProcess> sim_;
  static nlohmann::json dataset_;

  std::filesystem::path folder_;
  LocalDb db_;
  Session session_;
  RecordingLog log_;
  QueuedMessages messages_;
};

inline std::unique_ptr<MarketSimProcess> MarketSimTest::sim_;
inline nlohmann::json MarketSimTest::dataset_;

}  // namespace qinghe::testing
