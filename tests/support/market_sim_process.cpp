#include "support/market_sim_process.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qinghe::testing {

std::string MarketSimBinary() {
  return std::string(QINGHE_BIN_DIR) + "/qinghe-market-sim";
}

std::unique_ptr<MarketSimProcess> MarketSimProcess::Start(const std::vector<std::string>& args,
                                                          std::string* error,
                                                          std::chrono::milliseconds timeout) {
  auto fail = [&](std::string message) -> std::unique_ptr<MarketSimProcess> {
    if (error) *error = std::move(message);
    return nullptr;
  };
  std::vector<std::string> argv = {MarketSimBinary(), "--port", "0"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::unique_ptr<MarketSimProcess> sim(new MarketSimProcess());
  // stdin is how the simulator is told to stop; the first line of stdout is its port.
  sim->child_ = ChildProcess::Start(
      std::move(argv), {ChildStream::Pipe(), ChildStream::Pipe(), ChildStream::Inherit()}, error);
  if (!sim->child_) return nullptr;
  sim->tls_ = std::find(args.begin(), args.end(), "--tls") != args.end();

  const std::optional<std::string> line = sim->child_->ReadLine(timeout);
  if (!line) {
    return fail(sim->child_->Running() ? "no port line from the simulator in time"
                                       : "the simulator exited before printing its port");
  }
  try {
    sim->port_ = std::stoi(*line);
  } catch (...) {
    return fail("bad port line: " + *line);
  }
  if (sim->port_ <= 0) return fail("bad port line: " + *line);
  return sim;
}

namespace {

// The exit status `make asan` and `make tsan` give a sanitized program after a report.
constexpr int kSanitizerExitCode = 86;

}  // namespace

MarketSimProcess::~MarketSimProcess() {
  // The simulator writes a sanitizer report to the test's stderr, which ctest shows only for a
  // failed test; a report while it serves or shuts down must fail the test that started it.
  const std::optional<ChildEnd> end = Stop();
  if (end && end->exit_code == kSanitizerExitCode) {
    ADD_FAILURE() << "qinghe-market-sim ended with status " << kSanitizerExitCode
                  << " (a sanitizer report; see the test's output)";
  }
}

std::string MarketSimProcess::BaseUrl() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::optional<ChildEnd> MarketSimProcess::Stop() {
  if (!stopped_ && child_) {
    child_->CloseStdin();
    std::optional<ChildEnd> end = child_->WaitFor(std::chrono::seconds(2));
    if (!end) child_->Kill();
    stopped_ = end;
  }
  return stopped_.value_or(std::nullopt);
}

}  // namespace qinghe::testing
