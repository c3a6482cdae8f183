#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "faults.h"

namespace qinghe::sim {

// Which generation of the marketplace's calls answers; the other one answers as retired.
enum class ApiSet { kSpec, kCurrent, kBoth };

struct SimOptions {
  int port = 0;  // 0: any free port
  uint64_t seed = 1;
  bool tls = false;
  std::string cert_out;  // with --tls: where to write the certificate (PEM) for clients
  int shops = 12;
  int items = -1;
  bool specials = true;
  std::optional<int64_t> now;  // fixed clock for the data set (Unix seconds)
  std::vector<FaultRule> faults;
  std::string notice;   // text of /ruanjian/sxjk.html
  std::string notice1;  // text of /ruanjian/sxjk1.html
  size_t log_capacity = 20000;
  bool watch_stdin = true;
  int cpu = -1;  // pin the process to this CPU (for benchmarks)
  int threads = 32;
  std::vector<std::string> app_keys{"30691825", "12574478"};  // keys signed calls may name
  ApiSet api_set = ApiSet::kBoth;
  std::string current_list_api = "mtop.taobao.shop.simple.item.fetch";
  bool browser_only = false;  // refuse marketplace requests that do not come from a browser page
};

// Parses the command line; on error returns nullopt and an error text. "--help" gives
// nullopt with the usage text in `error` and `help` set.
std::optional<SimOptions> ParseSimOptions(int argc, char** argv, std::string* error, bool* help);

const char* SimUsage();

}  // namespace qinghe::sim
