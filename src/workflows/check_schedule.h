#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace qinghe {

class Store;

// Hours of the day in which timed checks run: from `from_minute` up to, not including,
// `to_minute` (minutes after local midnight). A window whose end is before its start spans
// midnight (22:00-06:00).
struct ActiveHours {
  int from_minute = 0;
  int to_minute = 0;

  bool Contains(int minute_of_day) const;
  friend bool operator==(const ActiveHours&, const ActiveHours&) = default;
};

// The shortest and longest interval of timed checks, and the usual one.
inline constexpr std::chrono::minutes kMinCheckInterval{10};
inline constexpr std::chrono::minutes kMaxCheckInterval{24 * 60};
inline constexpr std::chrono::minutes kDefaultCheckInterval{30};

// Settings keys (qinghe_settings): the interval in whole minutes, and the active hours as
// "HH:MM-HH:MM" (absent or empty: around the clock).
inline constexpr std::string_view kCheckIntervalSettingKey = "check_interval_minutes";
inline constexpr std::string_view kActiveHoursSettingKey = "active_hours";

// Reads "8-23", "08:00-23:00" or "8:30-23"; nothing for anything else or an empty window
// (start equal to end).
std::optional<ActiveHours> ParseActiveHours(std::string_view text);
// "08:00-23:00".
std::string ActiveHoursText(const ActiveHours& hours);
// Reads "30m", "2h", "1h30m" or a bare number of minutes; nothing outside 10 minutes to 24
// hours.
std::optional<std::chrono::minutes> ParseCheckInterval(std::string_view text);

// When timed checks run: every `interval`, within `active_hours` when set.
struct CheckSchedule {
  std::chrono::milliseconds interval = kDefaultCheckInterval;
  std::optional<ActiveHours> active_hours;
};

// The stored interval and active hours of the window's timed checks; the interval is nothing
// when none (or no valid one) is stored.
struct StoredCheckSchedule {
  std::optional<std::chrono::minutes> interval;
  std::optional<ActiveHours> active_hours;
};
StoredCheckSchedule ReadCheckSchedule(Store& db);
// Keeps the interval (whole minutes) and the active hours (empty text for none).
bool WriteCheckSchedule(Store& db, std::chrono::minutes interval,
                        const std::optional<ActiveHours>& active_hours);

// The minute of the local day of a moment.
int LocalMinuteOfDay(std::chrono::system_clock::time_point at);

// Decides, at moments the caller chooses (a timer polling every minute, a worker's loop),
// whether a timed check is due. It counts on the wall clock, so a machine that slept through
// several turns finds one turn due on waking, and only one: a turn taken sets the next one an
// interval later. A due turn outside the active hours waits for them and says so once (until
// the hours begin again). Free of any toolkit; the time is always a value.
class TurnClock {
 public:
  enum class Action {
    kWait,          // not yet due
    kRun,           // due: the caller takes the turn now (or skips it when busy)
    kOutsideHours,  // due, but outside the active hours
  };
  struct Decision {
    Action action = Action::kWait;
    bool announce_outside = false;  // first kOutsideHours since the hours were last inside
  };

  explicit TurnClock(CheckSchedule schedule = {}) : schedule_(schedule) {}

  // Starts counting: the first turn is due one interval after `now`.
  void Start(std::chrono::system_clock::time_point now);
  // Changes the schedule; the turn already counted keeps its start.
  void SetSchedule(const CheckSchedule& schedule) { schedule_ = schedule; }
  const CheckSchedule& Schedule() const { return schedule_; }

  // The decision at `now`. kRun counts the turn as taken at `now`.
  Decision Decide(std::chrono::system_clock::time_point now);

 private:
  CheckSchedule schedule_;
  std::optional<std::chrono::system_clock::time_point> last_turn_;
  bool announced_outside_ = false;
};

}  // namespace qinghe
