#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "market/endpoints.h"
#include "market/market_context.h"
#include "market/route_book.h"

namespace qinghe {

class Store;
class Session;
class VerificationGate;

// What every workflow shares for the whole run of a front (window or command line): where the
// marketplace is, the login, the store and the pacing. The pointed-to objects outlive the
// Workflows object that holds the context.
struct WorkflowContext {
  Endpoints endpoints;
  Session* session = nullptr;
  Store* db = nullptr;
  // What the workflows and the marketplace routines ask for the time.
  const Clock* clock = &SystemClock();
  // The fixed wait before each item insert, details fetch and shop stamp.
  std::chrono::milliseconds pacing = kMarketPacing;
  // The first back-off wait after the gateway refused a call for traffic.
  std::chrono::milliseconds backoff_base = kBackoffBase;
  // Per-phase request time limit in seconds; 0 keeps each request routine's own default.
  int timeout_seconds = 0;
  // Tests against a local TLS server: one more trusted CA file.
  std::string extra_ca_file;
  // What the marketplace requests go through (the embedded browser's page, or a direct
  // transport through a proxy); none: each thread's direct transport.
  Transport* transport = nullptr;
  // What the shop logos are fetched through; none: each thread's direct transport.
  Transport* picture_transport = nullptr;
  // Where a run that meets a security check waits for the user; none: the check ends the run.
  VerificationGate* verification = nullptr;
  // Where the message boxes of a run started by the timer go (a log line and a tray
  // notification in the window); none: they are not shown.
  WorkerObserver* unattended_observer = nullptr;
  // The lighter walk ("节省请求"); read from the settings at start.
  bool light_walk = false;
  // What the gateway last did to the traffic, shared by every run of the front.
  std::shared_ptr<GatewayCalm> calm = std::make_shared<GatewayCalm>();
  // Which route answers each kind of call, shared by every run of the front; none: the classic
  // calls only.
  std::shared_ptr<RouteBook> routes;
};

// Settings keys the workflows read when a front starts.
inline constexpr std::string_view kLightWalkSettingKey = "light_walk";  // "1": the lighter walk
inline constexpr std::string_view kUserAgentSettingKey = "user_agent";  // replaces the browser

// Reads the stored settings that shape the gateway traffic into `context`: the lighter walk and
// a replacement User-Agent (which becomes the program's, BrowserUserAgent). Nothing changes for
// a closed store.
void ApplyStoredSettings(WorkflowContext& context);

// The route book of a front: `mode` ("auto", "spec" or "current"; another text counts as auto)
// over the built-in routes with the overrides of routes.json in `data_folder`. Each problem of
// that file is one line in `problems`; the routes it touches stay built-in.
std::shared_ptr<RouteBook> MakeRouteBook(std::string_view mode,
                                         const std::filesystem::path& data_folder,
                                         std::vector<std::string>* problems);

// Chooses the application key the session signs with: `chosen` when given (a command-line
// override), else the key remembered in the settings table, else the default key. Returns the
// key chosen.
std::string ChooseAppKey(Session& session, Store& db, const std::string& chosen = {});

// The marketplace context of one worker run: the shared context with where that run's events
// go (a RunReporter, which decides the boxes of the marketplace outcomes) and its stop token.
MarketContext MakeMarketContext(const WorkflowContext& context, WorkerObserver* events,
                                std::stop_token stop);

}  // namespace qinghe
