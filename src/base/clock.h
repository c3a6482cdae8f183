#pragma once

#include <cstdint>
#include <mutex>

#include "base/date_time.h"

namespace qinghe {

// What the program asks for the time. The fronts give their workflows, the marketplace routines
// and the store the program's clock (SystemClock); tests give them a FixedClock they move
// themselves, so what "today", "due" or "expired" means is under the test's control.
class Clock {
 public:
  Clock() = default;
  virtual ~Clock() = default;
  Clock(const Clock&) = delete;
  Clock& operator=(const Clock&) = delete;

  virtual DateTime Now() const = 0;
};

// The machine's local time, or the time fixed for a replayed run (qinghe-cli --now, which sets
// DateTime::FixClock for the whole process).
const Clock& SystemClock();

// A clock that stands at the time it is given until it is set or moved again. Safe to read from
// several threads while the test moves it.
class FixedClock final : public Clock {
 public:
  explicit FixedClock(DateTime at) : at_(at) {}

  DateTime Now() const override;
  void Set(DateTime at);
  void AdvanceSeconds(std::int64_t seconds);

 private:
  mutable std::mutex mutex_;
  DateTime at_;
};

}  // namespace qinghe
