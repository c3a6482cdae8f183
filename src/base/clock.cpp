/*
 * Provides the process's single machine clock and a settable test clock whose reads and moves
 * share one mutex.
 */
#include "base/clock.h"

namespace qinghe {

namespace {

class MachineClock final : public Clock {
 public:
  DateTime Now() const override { return DateTime::Now(); }
};

}  // namespace

const Clock& SystemClock() {
  static const MachineClock clock;
  return clock;
}

DateTime FixedClock::Now() const {
  const std::lock_guard lock(mutex_);
  return at_;
}

void FixedClock::Set(DateTime at) {
  const std::lock_guard lock(mutex_);
  at_ = at;
}

void FixedClock::AdvanceSeconds(std::int64_t seconds) {
  const std::lock_guard lock(mutex_);
  // Seconds become a day fraction for AddDays, e.g. 3600 → 1/24 day.
  at_ = at_.AddDays(static_cast<double>(seconds) / 86400.0);
}

}  // namespace qinghe
