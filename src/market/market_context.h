#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "market/endpoints.h"
#include "ports/worker_events.h"

namespace qinghe {

class Store;
class RouteBook;
class Session;
class Transport;
class VerificationGate;

// What the gateway last did to the program's traffic, shared by every worker of a front: a
// rate limit or a security check asks for calm, so the next shop starts only after a back-off.
class GatewayCalm {
 public:
  // A call was refused for traffic or met a security check.
  void NoteRefusal();
  // Whether a refusal was noted since the last call; clears the note.
  bool TakeRefusal();

 private:
  std::mutex mutex_;
  bool refused_ = false;
};

// The fixed wait before each item insert, each details fetch and each shop stamp. It keeps the
// program's request rate at the pace the marketplace tolerates; tests and the simulator demo
// shorten it through MarketContext::pacing.
inline constexpr std::chrono::milliseconds kMarketPacing{1000};

// The first wait after the gateway refused a call for traffic; each further refusal of the same
// call doubles it, up to kMaxBackoff.
inline constexpr std::chrono::milliseconds kBackoffBase{60'000};
inline constexpr std::chrono::milliseconds kMaxBackoff{30 * 60'000};

// What every marketplace routine works with: where to send requests, the login, the store, where
// to report, and the worker's stop. The pointed-to objects outlive the routine call.
struct MarketContext {
  Endpoints endpoints;
  Session* session = nullptr;
  Store* db = nullptr;
  // What the routine asks for the time: the stamps it stores and what is due.
  const Clock* clock = &SystemClock();
  // Where the routine's log lines and the outcomes the user is told about go (MarketOutcome:
  // the routine names the outcome; the box shown for it is decided above this layer).
  WorkerObserver* observer = nullptr;
  // A stop ends every wait and request within about a second; the routine then returns its
  // failure value without touching the store or the ports again.
  std::stop_token stop;
  std::chrono::milliseconds pacing = kMarketPacing;
  // The first back-off wait after a traffic refusal (tests shorten it).
  std::chrono::milliseconds backoff_base = kBackoffBase;
  // Per-phase request time limit in seconds; 0 keeps each request routine's own default.
  int timeout_seconds = 0;
  // Tests against a local TLS server: one more trusted CA file.
  std::string extra_ca_file;
  // What the marketplace requests (gateway calls, token call, shop search) go through; none:
  // each thread's direct transport.
  Transport* transport = nullptr;
  // What the shop logos are fetched through (a direct transport through the run's proxy);
  // none: each thread's direct transport, also in a browser run.
  Transport* picture_transport = nullptr;
  // Where a security check waits for the user; none: the check ends the run.
  VerificationGate* verification = nullptr;
  // The run was started by the timer and nobody watches it: no boxes, no windows of its own.
  bool unattended = false;
  // The lighter walk: stop paging at the first page with nothing new, and refresh an item's
  // details only when they are due (ItemDetailsDue).
  bool light_walk = false;
  // Shared by the front's workers; none: refusals are not remembered past the call.
  std::shared_ptr<GatewayCalm> calm;
  // Which route answers each kind of call, shared by the front's workers; none: the classic
  // calls only, without a switch.
  std::shared_ptr<RouteBook> routes;
  // Called at the start of every wait (each pace wait, each back-off) and about once a second
  // through a long one, so whoever runs a routine keeps something alive meanwhile: a worker on
  // a shared store renews the lease of the shop it walks. Runs on the routine's thread.
  std::function<void()> keep_alive;
};

// The share of the pace by which each pace wait is drawn longer or shorter, so that the
// program's requests do not come at a fixed beat.
inline constexpr double kPaceJitter = 0.2;

// A pace wait: `pacing` stretched by `jitter` (0 to 1, drawn uniformly) to between
// (1 - kPaceJitter) and (1 + kPaceJitter) times the pace.
std::chrono::milliseconds JitteredPace(std::chrono::milliseconds pacing, double jitter);

// A uniform draw from [0, 1) for the waits' jitter.
double DrawJitter();

// Waits JitteredPace(context.pacing), or less when the stop is requested. True when the full
// wait passed and no stop was requested.
bool PaceWait(const MarketContext& context);

// Waits `wait`, or less when the stop is requested, calling keep_alive as it says. True when the
// full wait passed and no stop was requested.
bool StoppableWait(const MarketContext& context, std::chrono::milliseconds wait);

// The wait before resending a call the gateway refused for traffic for the `refusals`-th time
// in a row (1 for the first): backoff_base doubled per earlier refusal, stretched by `jitter`
// (0 to 1: up to a quarter longer) so that many clients refused at once do not come back at
// once, and capped at kMaxBackoff. Never shorter than backoff_base.
std::chrono::milliseconds BackoffWait(std::chrono::milliseconds backoff_base, int refusals,
                                      double jitter);

// A wait as its log lines give it: whole seconds, with the milliseconds after a point when there
// are any ("90", "1.5").
std::string SecondsText(std::chrono::milliseconds wait);

// Writes a log line unless the stop was requested.
void WriteMarketLog(const MarketContext& context, std::string_view message);

// Reports an event of the routine unless the stop was requested.
void ReportMarketEvent(const MarketContext& context, const WorkerEvent& event);

// Tells of an outcome the user is to hear about unless the stop was requested.
void ReportMarketNotice(const MarketContext& context, MarketNotice notice);

}  // namespace qinghe
