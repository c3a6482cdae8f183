#include "cli_harness/cli_world.h"
#include "support/wait_until.h"

#include <signal.h>
#include <unistd.h>

#include <ctime>
#include <random>
#include <set>
#include <thread>

namespace qinghe::testing {

CliWorld::CliWorld() {
  std::random_device random;
  dir_ = std::filesystem::temp_directory_path() /
         ("qinghe-e2e-" + std::to_string(getpid()) + "-" + std::to_string(random()));
  std::filesystem::create_directories(dir_);
}

CliWorld::~CliWorld() {
  sim_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

void CliWorld::StartSim(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"--seed", "11"};
  all.insert(all.end(), args.begin(), args.end());
  sim_ = MarketSim::Start(all);
  ASSERT_TRUE(sim_);
}

int64_t CliWorld::FixedStart() {
  const auto now = static_cast<int64_t>(std::time(nullptr));
  return now - now % 60 - 3600;
}

std::string CliWorld::ClockText(int64_t start, int days) {
  const auto t = static_cast<std::time_t>(start + int64_t{86400} * days);
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

MarketSimControl CliWorld::Control() const {
  return sim_->Control();
}

nlohmann::json CliWorld::Dataset() const {
  return Control().Dataset();
}

std::vector<std::string> CliWorld::Options(const std::vector<std::string>& extra) const {
  std::vector<std::string> options = {"--data-dir",   dir_.string(),
                                      "--market",     sim_ ? sim_->BaseUrl() : "",
                                      "--pace-ms",    std::to_string(pace_ms_),
                                      "--timeout-ms", std::to_string(timeout_ms_),
                                      "--backoff-ms", std::to_string(backoff_ms_)};
  options.insert(options.end(), extra_options_.begin(), extra_options_.end());
  options.insert(options.end(), extra.begin(), extra.end());
  return options;
}

CliResult CliWorld::Cli(const std::vector<std::string>& command,
                        std::chrono::milliseconds timeout) const {
  std::vector<std::string> args = Options();
  args.insert(args.end(), command.begin(), command.end());
  return RunCli(args, dir_, timeout);
}

std::unique_ptr<CliProcess> CliWorld::StartCli(const std::vector<std::string>& command) const {
  std::vector<std::string> args = Options();
  args.insert(args.end(), command.begin(), command.end());
  return CliProcess::Start(args, dir_);
}

CliResult CliWorld::KillAfterRequests(const std::vector<std::string>& command, long requests,
                                      std::chrono::milliseconds delay) const {
  auto run = StartCli(command);
  if (!run) return {};
  long seen = 0;
  uint64_t last_seq = 0;
  WaitUntil(
      [&] {
        for (const auto& entry : Control().Log(last_seq)) {
          last_seq = entry.at("seq").get<uint64_t>();
          ++seen;
        }
        return seen >= requests;
      },
      std::chrono::seconds(60), std::chrono::milliseconds(1));
  // The delay is the test's own: where in the run the kill lands.
  std::this_thread::sleep_for(delay);
  run->Signal(SIGKILL);
  return run->Wait(std::chrono::seconds(30));
}

void CliWorld::AddShops(const std::vector<std::string>& names) {
  std::vector<std::string> command = {"add"};
  command.insert(command.end(), names.begin(), names.end());
  const CliResult r = Cli(command);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (const std::string& name : names) {
    ASSERT_TRUE(HasMessage(r.err, "[" + name + "]已监控")) << r.err;
  }
}

std::vector<nlohmann::json> CliWorld::RegularShops() const {
  std::vector<nlohmann::json> shops;
  const nlohmann::json dataset = Dataset();  // outlives the loop over its members
  for (const auto& shop : dataset.at("shops")) {
    if (shop.at("special").get<std::string>().empty()) shops.push_back(shop);
  }
  return shops;
}

nlohmann::json CliWorld::SpecialShop(const std::string& special) const {
  const nlohmann::json dataset = Dataset();
  for (const auto& shop : dataset.at("shops")) {
    if (shop.at("special") == special) return shop;
  }
  ADD_FAILURE() << "no special shop " << special;
  return nullptr;
}

std::vector<std::string> CliWorld::Names(const std::vector<nlohmann::json>& shops) {
  std::vector<std::string> names;
  for (const auto& shop : shops) names.push_back(shop.at("name").get<std::string>());
  return names;
}

void CliWorld::ExpectStoreSound(const std::string& title_override) const {
  const StoreReport report = Store();
  EXPECT_EQ(report.Problems(), "");
  const std::vector<std::string> differences =
      CompareWithDataset(report, Dataset(), title_override);
  EXPECT_TRUE(differences.empty())
      << differences.size()
      << " differences, first: " << (differences.empty() ? "" : differences.front());
}

void CliWorld::ExpectShopsComplete(const std::vector<nlohmann::json>& shops,
                                   const std::string& title_override) const {
  const StoreReport report = Store();
  ExpectStoreSound(title_override);
  EXPECT_TRUE(report.items_without_details.empty())
      << report.items_without_details.size() << " items without details, first "
      << report.items_without_details.front();
  std::set<std::string> stored;
  for (const StoredItem& item : report.items) stored.insert(item.Text("itemId"));
  for (const auto& shop : shops) {
    for (const auto& item : WalkedItems(shop)) {
      EXPECT_TRUE(stored.count(item.at("itemId").get<std::string>()))
          << "missing " << item.at("itemId") << " of shop " << shop.at("name");
    }
    const StoredShop* row = report.Shop(shop.at("id").get<std::string>());
    ASSERT_NE(row, nullptr) << shop.at("name");
    EXPECT_TRUE(row->refreshed_at.has_value()) << "shop not stamped: " << shop.at("name");
  }
}

}  // namespace qinghe::testing
