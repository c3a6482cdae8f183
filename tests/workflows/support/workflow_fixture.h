#pragma once

// A workflow test's world: a fresh sj.db in a temporary folder, a session, optionally the
// simulated marketplace, a RecordingScreen and the Workflows on top of them.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/clock.h"
#include "store/sqlite_store.h"
#include "store/store_types.h"
#include "support/market_sim.h"
#include "web/session.h"
#include "workflows/support/recording_screen.h"
#include "workflows/workflows.h"

namespace qinghe::testing {

class WorkflowTest : public ::testing::Test {
 protected:
  WorkflowTest();
  ~WorkflowTest() override;

  // Starts the simulator with `args` (added to "--seed 5"); fails the test when it cannot.
  void StartSim(const std::vector<std::string>& args = {});
  MarketSimControl Control() const;
  nlohmann::json Dataset() const;
  // Runs the token call against the simulator; true when a token came back.
  bool Login();

  // Creates the Workflows over the store, the session and the recording screen.
  void MakeWorkflows(std::chrono::milliseconds pacing = std::chrono::milliseconds(0));
  // Waits (generously) until the worker has ended; fails the test after 60 s.
  void WaitIdle(WorkerKind kind);

  // Stores a shop as the search would: time = now, zdxz = "是".
  void StoreShop(const std::string& name, const std::string& id, const std::string& area = "",
                 const std::string& logo = "");
  // Stores the shops of the simulator's data set whose "special" is empty, the first `n`.
  std::vector<nlohmann::json> StoreRegularShops(std::size_t n);
  // The first `n` regular shops stored, listed and updated, then every item's details marked
  // stale (refresh time cleared) and the analysis dates set to the last 400 days: an analysis
  // load from here refreshes the details of every item.
  void PrepareStaleAnalysis(std::size_t n);
  std::int64_t ScalarInt(const std::string& sql);
  std::string ScalarText(const std::string& sql,
                         std::initializer_list<std::string_view> values = {});

  std::filesystem::path dir_;
  // The clock the next MakeWorkflows gives the workflows.
  const Clock* clock_ = &SystemClock();
  SqliteStore db_;
  Session session_;
  std::unique_ptr<MarketSim> sim_;
  RecordingScreen screen_;
  std::unique_ptr<Workflows> flows_;
};

}  // namespace qinghe::testing
