#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qinghe::testing {

// The simulator's /__sim/ control endpoints, for tests that set faults, read the request log
// or compare with the data set. Every call is a plain HTTP request to 127.0.0.1:port with a
// five-second timeout; failures come back as a null JSON value or false.
class MarketSimControl {
 public:
  explicit MarketSimControl(int port) : port_(port) {}

  nlohmann::json Dataset() const;
  // The logged requests with seq > since, oldest first.
  nlohmann::json Log(uint64_t since = 0) const;
  bool ClearLog() const;

  // kind as the simulator names it ("http500", "latency", ...); value, path prefix, count and
  // after (matching requests to let pass before the rule applies) as the fault rule takes them.
  bool AddFault(const std::string& kind, std::optional<int64_t> value = std::nullopt,
                const std::string& path_prefix = "", std::optional<int64_t> count = std::nullopt,
                std::optional<int64_t> after = std::nullopt) const;
  // Removes every rule and any outstanding verification challenge.
  bool ClearFaults() const;
  nlohmann::json Faults() const;

  // Moves the clock the details answer for to `days` whole days after the start.
  bool SetClockDays(int days) const;
  // Every item's daily growth, fastest favourites first (GET /__sim/growth).
  nlohmann::json Growth() const;

  // Puts `count` new items at the top of a shop's lists (shop by seller id or shop id); the
  // ids released, empty when the request failed.
  std::vector<std::string> Release(const std::string& shop, int count) const;

  // page 0: /ruanjian/sxjk.html, page 1: /ruanjian/sxjk1.html.
  bool SetNotice(int page, const std::string& text) const;

 private:
  int port_;
};

}  // namespace qinghe::testing
