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
#include "store/empty_store.h"
#include "store/sqlite_store.h"
#include "support/event_recorder.h"
#include "support/market_sim.h"
#include "web/session.h"

namespace qinghe::testing {

// The simulator's paths of the two signed calls of a walk.
inline constexpr std::string_view kListPath = "/h5/mtop.shop.newarrival.list.get/1.1/";
inline constexpr std::string_view kDetailsPath = "/h5/mtop.taobao.detail.getdetail/6.0/";

class MarketSimTest : public MarketSimSuite<MarketSimTest> {
 public:
  static constexpr int kSeed = 7;
  static std::vector<std::string> SimArgs() { return {"--seed", std::to_string(kSeed)}; }

 protected:
  void SetUp() override {
    ASSERT_NE(sim_, nullptr);
    ASSERT_TRUE(control().ClearFaults());
    ASSERT_TRUE(control().ClearLog());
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

  static void ClearFaults() { ASSERT_TRUE(control().ClearFaults()); }
  static void ClearSimLog() { ASSERT_TRUE(control().ClearLog()); }
  static void AddFault(const std::string& kind, const std::string& path_prefix = "") {
    ASSERT_TRUE(control().AddFault(kind, std::nullopt, path_prefix));
  }

  // How many requests for `path` the simulator received since its log was last cleared.
  static int CountRequests(std::string_view path) {
    int n = 0;
    for (const auto& entry : control().Log()) n += entry.value("path", "") == path;
    return n;
  }

  // The simulator's shop with this "special" mark, or the first regular shop satisfying `pred`.
  static const nlohmann::json& SpecialShop(std::string_view special) {
    for (const auto& shop : dataset()["shops"]) {
      if (shop["special"] == special) return shop;
    }
    ADD_FAILURE() << "no special shop " << special;
    return dataset()["shops"][0];
  }
  template <typename Pred>
  static const nlohmann::json* RegularShop(Pred pred) {
    for (const auto& shop : dataset()["shops"]) {
      if (shop["special"] == "" && pred(shop)) return &shop;
    }
    return nullptr;
  }

  MarketContext Context() {
    MarketContext c;
    c.endpoints = Endpoints::WithMarketBase(Base());
    c.session = &session_;
    c.db = &db_;
    c.observer = &events_;
    c.pacing = std::chrono::milliseconds(0);
    c.backoff_base = std::chrono::milliseconds(1);
    c.timeout_seconds = 10;
    return c;
  }

  void Login() {
    const std::string token = FetchMtopToken(session_, Endpoints::WithMarketBase(Base()), {}, 10);
    ASSERT_EQ(token.size(), 32u) << token;
  }

  static const MarketSimControl& control() { return sim_->Control(); }
  static const nlohmann::json& dataset() { return sim_->Dataset(); }

  std::filesystem::path folder_;
  SqliteStore db_;
  Session session_;
  EventRecorder events_;
};

}  // namespace qinghe::testing
