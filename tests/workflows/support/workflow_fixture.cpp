/*
 * Builds and tears down each workflow test's world: a temporary folder made by mkdtemp that holds
 * sj.db, an optional simulator, a token fetched into the session, and Workflows built over the
 * store, the session, clock_ and the recording screen's ports. Call order matters: StartSim must
 * come before MakeWorkflows for the workflows to get the simulator's endpoints, and MakeWorkflows
 * must come before WaitIdle or PrepareStaleAnalysis, which use flows_. Teardown ends the workers,
 * then closes the store, then drops the simulator, then removes the folder.
 */
#include "workflows/support/workflow_fixture.h"

#include <cstdlib>

#include "base/date_time.h"
#include "market/endpoints.h"
#include "market/mtop_get.h"
#include "store/empty_store.h"
#include "store/store.h"

namespace qinghe::testing {

WorkflowTest::WorkflowTest() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qinghe-flow-XXXXXX").string();
  // mkdtemp rewrites the trailing XXXXXX in place; on failure dir_ stays empty, the check below
  // records it and the destructor removes nothing.
  if (mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
  EXPECT_FALSE(dir_.empty());
  EXPECT_TRUE(OpenLocalStore(db_, dir_ / "sj.db"));
}

WorkflowTest::~WorkflowTest() {
  flows_.reset();  // stops and joins the workers before the store closes
  db_.Close();
  sim_.reset();
  // remove_all is given an error_code so a failed removal cannot throw out of the destructor.
  std::error_code ec;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

void WorkflowTest::StartSim(const std::vector<std::string>& args) {
  std::vector<std::string> all{"--seed", "5"};
  all.insert(all.end(), args.begin(), args.end());
  sim_ = MarketSim::Start(all);
  ASSERT_NE(sim_, nullptr);
}

MarketSimControl WorkflowTest::Control() const {
  return sim_->Control();
}

nlohmann::json WorkflowTest::Dataset() const {
  return Control().Dataset();
}

bool WorkflowTest::Login() {
  const Endpoints endpoints = Endpoints::WithMarketBase(sim_->BaseUrl());
  return !FetchMtopToken(session_, endpoints).empty();
}

void WorkflowTest::MakeWorkflows(std::chrono::milliseconds pacing) {
  WorkflowContext context;
  // With no simulator started the context keeps its default endpoints, as in a list refresh that
  // only reads the store.
  if (sim_) context.endpoints = Endpoints::WithMarketBase(sim_->BaseUrl());
  context.session = &session_;
  context.db = &db_;
  // clock_ is read only here, so a test that swaps it must call MakeWorkflows again.
  context.clock = clock_;
  context.pacing = pacing;
  context.timeout_seconds = 10;
  flows_ = std::make_unique<Workflows>(context, screen_.Ui(), screen_.Factory());
}

void WorkflowTest::WaitIdle(WorkerKind kind) {
  EXPECT_TRUE(flows_->WaitIdle(kind, std::chrono::seconds(60))) << "worker did not end";
}

void WorkflowTest::StoreShop(const std::string& name, const std::string& id,
                             const std::string& area, const std::string& logo) {
  ASSERT_TRUE(db_.InsertShop(name, area, "100", id, logo, FullTimestamp(DateTime::Now())));
}

std::vector<nlohmann::json> WorkflowTest::StoreRegularShops(std::size_t n) {
  std::vector<nlohmann::json> shops;
  const nlohmann::json dataset = Dataset();
  for (const auto& shop : dataset["shops"]) {
    // The size check comes first, so at most n shops are stored, and fewer when the data set has
    // fewer regular shops.
    if (shops.size() == n) break;
    if (!shop["special"].get<std::string>().empty()) continue;
    StoreShop(shop["name"], shop["id"], shop["area"], shop["logo"]);
    shops.push_back(shop);
  }
  return shops;
}

void WorkflowTest::PrepareStaleAnalysis(std::size_t n) {
  StoreRegularShops(n);
  flows_->StartShopListRefresh();
  WaitIdle(WorkerKind::kShopListRefresh);
  flows_->OnUpdateButton();
  WaitIdle(WorkerKind::kUpdate);
  // Clearing every item's sxtime after the update is what makes the next analysis load refresh
  // each item.
  ASSERT_TRUE(db_.Db().Execute("update dpjk_cp set sxtime=NULL"));
  const DateTime now = DateTime::Now();
  screen_.SetDates({FullTimestamp(now.AddDays(-400)), FullTimestamp(now)});
}

std::int64_t WorkflowTest::ScalarInt(const std::string& sql) {
  return std::stoll(ScalarText(sql));
}

std::string WorkflowTest::ScalarText(const std::string& sql,
                                     std::initializer_list<std::string_view> values) {
  ResultSet rows = db_.Db().Query(sql, values);
  // A failed query or no row gives "", on which ScalarInt's std::stoll throws.
  if (!rows.IsValid() || !rows.Next()) return "";
  return rows.ReadText(1);
}

}  // namespace qinghe::testing
