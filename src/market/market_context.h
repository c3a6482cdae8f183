#pragma once

#include <chrono>
#include <stop_token>
#include <string>
#include <string_view>

#include "market/endpoints.h"

namespace qinghe {

class LocalDb;
class LogSink;
class MessagePort;
class Session;

// The fixed wait before each item insert, each details fetch and each shop stamp. It keeps the
// program's request rate at the pace the marketplace tolerates; tests and the simulator demo
// shorten it through MarketContext::pacing.
inline constexpr std::chrono::milliseconds kMarketPacing{1000};

// What every marketplace routine works with: where to send requests, the login, the store, where
// to report, and the worker's stop. The pointed-to objects outlive the routine call.
struct MarketContext {
  Endpoints endpoints;
  Session* session = nullptr;
  LocalDb* db = nullptr;
  LogSink* log = nullptr;
  MessagePort* messages = nullptr;
  // A stop ends every wait and request within about a second; the routine then returns its
  // failure value without touching the store or the ports again.
  std::stop_token stop;
  std::chrono::milliseconds pacing = kMarketPacing;
  // Per-phase request time limit in seconds; 0 keeps each request routine's own default.
  int timeout_seconds = 0;
  // Tests against a local TLS server: one more trusted CA file.
  std::string extra_ca_file;
};

// Waits `context.pacing`, or less when the stop is requested. True when the full wait passed
// and no stop was requested.
bool PaceWait(const MarketContext& context);

// Writes a log line unless the stop was requested.
void WriteMarketLog(const MarketContext& context, std::string_view message);

}  // namespace qinghe
