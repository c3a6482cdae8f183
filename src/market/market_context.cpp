/*
 * Shared helpers for marketplace routines: stoppable pace and back-off waits with random jitter,
 * the mutex-guarded refusal flag that a front's workers share, and reporting to the observer. The
 * reporting functions go silent once a stop is requested, so a stopping routine does not reach the
 * ports again.
 */
#include "market/market_context.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <utility>

#include "base/stoppable_wait.h"
#include "ports/worker_events.h"

namespace qinghe {

bool StoppableWait(const MarketContext& context, std::chrono::milliseconds wait) {
  return StoppableWait(wait, context.stop, context.keep_alive);
}

void GatewayCalm::NoteRefusal() {
  const std::scoped_lock lock(mutex_);
  refused_ = true;
}

bool GatewayCalm::TakeRefusal() {
  const std::scoped_lock lock(mutex_);
  // Reads and clears the flag in one locked step, so exactly one taker sees each noted refusal.
  return std::exchange(refused_, false);
}

std::chrono::milliseconds JitteredPace(std::chrono::milliseconds pacing, double jitter) {
  // The factor runs from 0.8 to 1.2: for a 1000 ms pace, jitter 0 gives 800 ms, 0.5 gives 1000 ms
  // and 1 gives 1200 ms. A negative pace gives 0.
  const double factor = 1.0 - kPaceJitter + 2.0 * kPaceJitter * std::clamp(jitter, 0.0, 1.0);
  return std::chrono::milliseconds(
      std::llround(static_cast<double>(std::max<std::int64_t>(pacing.count(), 0)) * factor));
}

double DrawJitter() {
  // Each thread seeds its own engine once, so concurrent workers need no lock and draw different
  // sequences.
  thread_local std::minstd_rand engine{std::random_device{}()};
  return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
}

bool PaceWait(const MarketContext& context) {
  return StoppableWait(context, JitteredPace(context.pacing, DrawJitter()));
}

std::chrono::milliseconds BackoffWait(std::chrono::milliseconds backoff_base, int refusals,
                                      double jitter) {
  const double base = static_cast<double>(std::max<std::int64_t>(backoff_base.count(), 0));
  // The cap is never below the base, so a base above kMaxBackoff is still waited in full.
  const double cap = static_cast<double>(std::max(kMaxBackoff.count(), backoff_base.count()));
  // Refusals are clamped to 1..32. With base 60000, three refusals give 60000·2² = 240000 ms, and
  // jitter 0.5 stretches that to 270000 ms, under the 1800000 ms cap.
  const double doubled = std::min(cap, std::ldexp(base, std::clamp(refusals, 1, 32) - 1));
  const double stretched = std::min(cap, doubled * (1.0 + 0.25 * std::clamp(jitter, 0.0, 1.0)));
  return std::chrono::milliseconds(static_cast<std::int64_t>(std::max(base, stretched)));
}

std::string SecondsText(std::chrono::milliseconds wait) {
  std::string text = std::to_string(wait.count() / 1000);
  if (const auto ms = wait.count() % 1000; ms != 0) {
    // Adding 1000 pads the milliseconds to three digits: 90050 ms gives "050", trimmed to "05",
    // which makes "90.05".
    std::string fraction = std::to_string(1000 + ms).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    text += "." + fraction;
  }
  return text;
}

void WriteMarketLog(const MarketContext& context, std::string_view message) {
  if (context.observer != nullptr && !context.stop.stop_requested()) {
    context.observer->OnEvent(LogMessage{std::string(message)});
  }
}

void ReportMarketEvent(const MarketContext& context, const WorkerEvent& event) {
  if (context.observer != nullptr && !context.stop.stop_requested())
    context.observer->OnEvent(event);
}

void ReportMarketNotice(const MarketContext& context, MarketNotice notice) {
  if (context.observer != nullptr && !context.stop.stop_requested()) {
    context.observer->OnEvent(MarketOutcome{notice});
  }
}

}  // namespace qinghe
