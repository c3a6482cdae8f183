#pragma once

#include <chrono>
#include <stop_token>
#include <string>

#include "market/endpoints.h"
#include "market/market_context.h"

namespace qinghe {

class LocalDb;
class LogSink;
class MessagePort;
class Session;

// What every workflow shares for the whole run of a front (window or command line): where the
// marketplace is, the login, the store and the pacing. The pointed-to objects outlive the
// Workflows object that holds the context.
struct WorkflowContext {
  Endpoints endpoints;
  Session* session = nullptr;
  LocalDb* db = nullptr;
  // The fixed wait before each item insert, details fetch and shop stamp.
  std::chrono::milliseconds pacing = kMarketPacing;
  // The first back-off wait after the gateway refused a call for traffic.
  std::chrono::milliseconds backoff_base = kBackoffBase;
  // Per-phase request time limit in seconds; 0 keeps each request routine's own default.
  int timeout_seconds = 0;
  // Tests against a local TLS server: one more trusted CA file.
  std::string extra_ca_file;
};

// Chooses the application key the session signs with: `chosen` when given (a command-line
// override), else the key remembered in the settings table, else the default key. Returns the
// key chosen.
std::string ChooseAppKey(Session& session, LocalDb& db, const std::string& chosen = {});

// The marketplace context of one worker run: the shared context with that run's log, message
// box and stop token.
MarketContext MakeMarketContext(const WorkflowContext& context, LogSink* log, MessagePort* messages,
                                std::stop_token stop);

}  // namespace qinghe
