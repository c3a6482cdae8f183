/*
 * Starts the simulator process and fetches its data set once through the control client, keeping
 * it for the object's life. Failures are reported as test failures and return nullptr.
 */
#include "support/market_sim.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qinghe::testing {

MarketSim::MarketSim(std::unique_ptr<MarketSimProcess> process, nlohmann::json dataset)
    : process_(std::move(process)), control_(process_->port()), dataset_(std::move(dataset)) {}

std::unique_ptr<MarketSim> MarketSim::Start(const std::vector<std::string>& args) {
  std::string error;
  auto process = MarketSimProcess::Start(args, &error);
  if (!process) {
    ADD_FAILURE() << "qinghe-market-sim did not start: " << error;
    return nullptr;
  }
  // The control endpoints answer plain HTTP only: a simulator serving HTTPS has no data set here.
  if (std::find(args.begin(), args.end(), "--tls") != args.end()) {
    return std::unique_ptr<MarketSim>(new MarketSim(std::move(process), nullptr));
  }
  nlohmann::json dataset = MarketSimControl(process->port()).Dataset();
  // A failed or unparsable reply also fails this check.
  if (!dataset.is_object() || !dataset.contains("shops")) {
    ADD_FAILURE() << "qinghe-market-sim gave no data set";
    return nullptr;
  }
  return std::unique_ptr<MarketSim>(new MarketSim(std::move(process), std::move(dataset)));
}

int MarketSim::CountRequests(std::string_view kind, std::string_view query_part) const {
  int n = 0;
  // The log is fetched fresh on every call; an entry without a kind never matches, and an empty
  // query_part counts every entry of the kind.
  for (const auto& entry : control_.Log()) {
    if (entry.value("kind", "") != kind) continue;
    if (query_part.empty() || entry.value("query", "").find(query_part) != std::string::npos) {
      ++n;
    }
  }
  return n;
}

}  // namespace qinghe::testing
