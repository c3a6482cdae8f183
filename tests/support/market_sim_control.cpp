/*
 * Each control endpoint becomes one HTTP request on a new cpp-httplib client to 127.0.0.1. GET
 * replies are parsed as JSON, and POST replies are reduced to whether the status was 200. No
 * connection is kept between calls, so the methods do not depend on each other's order.
 */
#include "market_sim_control.h"

#include <httplib.h>

namespace qinghe::testing {
namespace {

// The five-second limits apply to connecting, reading and writing separately.
httplib::Client MakeClient(int port) {
  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(5);
  client.set_read_timeout(5);
  client.set_write_timeout(5);
  return client;
}

nlohmann::json GetJson(int port, const std::string& path) {
  auto client = MakeClient(port);
  const auto res = client.Get(path);
  // A transport failure or a non-200 status gives null. Parsing with exceptions off gives a
  // discarded value instead of throwing when the body is not JSON.
  if (!res || res->status != 200) return nullptr;
  return nlohmann::json::parse(res->body, nullptr, false);
}

bool PostOk(int port, const std::string& path, const httplib::Params& params) {
  auto client = MakeClient(port);
  const auto res = client.Post(path, params);
  return res && res->status == 200;
}

}  // namespace

nlohmann::json MarketSimControl::Dataset() const {
  return GetJson(port_, "/__sim/dataset");
}

nlohmann::json MarketSimControl::Log(uint64_t since) const {
  // since is sent in the query string as a decimal number.
  return GetJson(port_, "/__sim/log?since=" + std::to_string(since));
}

bool MarketSimControl::ClearLog() const {
  return PostOk(port_, "/__sim/log/clear", {});
}

bool MarketSimControl::AddFault(const std::string& kind, std::optional<int64_t> value,
                                const std::string& path_prefix, std::optional<int64_t> count,
                                std::optional<int64_t> after) const {
  httplib::Params params{{"kind", kind}};
  // Unset optional values and an empty path are left out of the form entirely.
  if (value) params.emplace("value", std::to_string(*value));
  if (!path_prefix.empty()) params.emplace("path", path_prefix);
  if (count) params.emplace("count", std::to_string(*count));
  if (after) params.emplace("after", std::to_string(*after));
  return PostOk(port_, "/__sim/faults", params);
}

bool MarketSimControl::ClearFaults() const {
  return PostOk(port_, "/__sim/faults/clear", {});
}

bool MarketSimControl::SetClockDays(int days) const {
  return PostOk(port_, "/__sim/clock", {{"days", std::to_string(days)}});
}

nlohmann::json MarketSimControl::Growth() const {
  return GetJson(port_, "/__sim/growth");
}

nlohmann::json MarketSimControl::Faults() const {
  return GetJson(port_, "/__sim/faults");
}

std::vector<std::string> MarketSimControl::Release(const std::string& shop, int count) const {
  auto client = MakeClient(port_);
  const auto res = client.Post("/__sim/release",
                               httplib::Params{{"shop", shop}, {"count", std::to_string(count)}});
  if (!res || res->status != 200) return {};
  const auto answer = nlohmann::json::parse(res->body, nullptr, false);
  // A failed request, a body that does not parse, or a missing released array each give an empty
  // list.
  if (!answer.is_object() || !answer["released"].is_array()) return {};
  return answer["released"].get<std::vector<std::string>>();
}

bool MarketSimControl::SetNotice(int page, const std::string& text) const {
  return PostOk(port_, "/__sim/notice", {{"page", std::to_string(page)}, {"text", text}});
}

}  // namespace qinghe::testing
