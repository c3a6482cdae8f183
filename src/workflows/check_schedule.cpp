/*
 * Parses, formats, stores and applies the two settings of timed checks: the interval and the
 * active-hours window. ReadCheckSchedule and WriteCheckSchedule move both settings through the
 * store as text. On reading they pass through ParseCheckInterval and ParseActiveHours. On writing
 * they become a whole-minute count and ActiveHoursText. TurnClock keeps the time of the last turn
 * and whether the outside-hours notice was already given. Decide weighs the wall clock against the
 * interval and against the local minute of day.
 */
#include "workflows/check_schedule.h"

#include <charconv>
#include <ctime>

#include "store/settings_store.h"
#include "store/store.h"

namespace qinghe {

namespace {

constexpr int kMinutesPerDay = 24 * 60;

// Accepts only text that is wholly a decimal int. Empty text, trailing characters ("8x") or a
// value beyond int range give nothing. A leading minus parses, so callers check the range.
std::optional<int> Number(std::string_view text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "8", "08:00", "8:30", "24" (only as an end: midnight) as minutes of the day.
std::optional<int> MinuteOfDay(std::string_view text) {
  const std::size_t colon = text.find(':');
  // Without a colon, substr(0, npos) takes the whole text as the hour.
  const std::optional<int> hour = Number(text.substr(0, colon));
  std::optional<int> minute = 0;
  if (colon != std::string_view::npos) {
    const std::string_view minutes = text.substr(colon + 1);
    // The minutes need exactly two digits: "8:5" is refused, while "8:05" gives 485.
    if (minutes.size() != 2) return std::nullopt;
    minute = Number(minutes);
  }
  if (!hour || !minute || *hour < 0 || *hour > 24 || *minute < 0 || *minute > 59) {
    return std::nullopt;
  }
  const int at = *hour * 60 + *minute;
  // Hour 24 passes the range check above, so "24:30" (1470) is refused here, while "24" and
  // "24:00" give 1440.
  return at > kMinutesPerDay ? std::nullopt : std::optional<int>(at);
}

std::string TwoDigits(int value) {
  return std::string(1, static_cast<char>('0' + value / 10)) + static_cast<char>('0' + value % 10);
}

}  // namespace

bool ActiveHours::Contains(int minute_of_day) const {
  // Example: for 08:00-23:00 (480 to 1380), 22:59 (1379) is inside and 23:00 (1380) is not.
  if (from_minute < to_minute) return minute_of_day >= from_minute && minute_of_day < to_minute;
  // Example: for 22:00-06:00 (1320, 360), both 23:00 (1380) and 05:00 (300) are inside, but 12:00
  // (720) is not.
  return minute_of_day >= from_minute || minute_of_day < to_minute;  // spans midnight
}

std::optional<ActiveHours> ParseActiveHours(std::string_view text) {
  const std::size_t dash = text.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::optional<int> from = MinuteOfDay(text.substr(0, dash));
  const std::optional<int> to = MinuteOfDay(text.substr(dash + 1));
  // A start of 24 is refused. An end of 24 folds to 0 below, so "22-24" becomes 1320 to 0 and is
  // served by the wrapping branch of Contains.
  if (!from || !to || *from == kMinutesPerDay) return std::nullopt;
  const int end = *to % kMinutesPerDay;
  // After folding, "0-24" has start and end both 0 and is refused as empty.
  if (*from == end) return std::nullopt;
  return ActiveHours{*from, end};
}

std::string ActiveHoursText(const ActiveHours& hours) {
  const auto text = [](int minute) {
    return TwoDigits(minute / 60) + ":" + TwoDigits(minute % 60);
  };
  return text(hours.from_minute) + "-" + text(hours.to_minute);
}

std::optional<std::chrono::minutes> ParseCheckInterval(std::string_view text) {
  long minutes = 0;
  // A bare number is minutes. Otherwise the text is an optional "<n>h" followed by an optional
  // "<n>m".
  if (const std::optional<int> bare = Number(text)) {
    minutes = *bare;
  } else {
    const std::size_t h = text.find('h');
    std::string_view rest = text;
    if (h != std::string_view::npos) {
      const std::optional<int> hours = Number(text.substr(0, h));
      if (!hours) return std::nullopt;
      // Hours are multiplied in long; the range check below bounds the result.
      minutes = static_cast<long>(*hours) * 60;
      rest = text.substr(h + 1);
    }
    if (!rest.empty()) {
      // "1h30" is refused, because its rest "30" lacks the trailing m.
      if (rest.back() != 'm') return std::nullopt;
      const std::optional<int> more = Number(rest.substr(0, rest.size() - 1));
      if (!more) return std::nullopt;
      minutes += *more;
    } else if (h == std::string_view::npos) {
      return std::nullopt;
    }
  }
  const std::chrono::minutes interval(minutes);
  // Example: "1h30m" gives 90 and is kept, while "5m" is below 10 minutes and is refused.
  if (interval < kMinCheckInterval || interval > kMaxCheckInterval) return std::nullopt;
  return interval;
}

// A missing setting and a stored value that does not parse both leave their field empty. An empty
// active-hours text has no dash, so it reads as around the clock.
StoredCheckSchedule ReadCheckSchedule(Store& db) {
  StoredCheckSchedule stored;
  if (const auto interval = db.ReadSetting(kCheckIntervalSettingKey)) {
    stored.interval = ParseCheckInterval(*interval);
  }
  if (const auto hours = db.ReadSetting(kActiveHoursSettingKey)) {
    stored.active_hours = ParseActiveHours(*hours);
  }
  return stored;
}

bool WriteCheckSchedule(Store& db, std::chrono::minutes interval,
                        const std::optional<ActiveHours>& active_hours) {
  // The interval is written first. If it fails, && skips the active-hours write and the result is
  // false.
  return db.WriteSetting(kCheckIntervalSettingKey, std::to_string(interval.count())) &&
         db.WriteSetting(kActiveHoursSettingKey,
                         active_hours ? ActiveHoursText(*active_hours) : std::string());
}

int LocalMinuteOfDay(std::chrono::system_clock::time_point at) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
  std::tm local{};
  localtime_r(&seconds, &local);
  // Gives 0 to 1439 in the process's local time zone.
  return local.tm_hour * 60 + local.tm_min;
}

void TurnClock::Start(std::chrono::system_clock::time_point now) {
  last_turn_ = now;
  announced_outside_ = false;
}

TurnClock::Decision TurnClock::Decide(std::chrono::system_clock::time_point now) {
  // The first call starts the count at now, so no turn is due until one interval has passed.
  if (!last_turn_) Start(now);
  // A clock set back (or a turn counted in the future) starts the count again from now.
  if (now < *last_turn_) last_turn_ = now;
  // Example: with a 30-minute interval and the last turn at 10:00, a call at 10:20 waits and a
  // call at 10:30 is due.
  if (now - *last_turn_ < schedule_.interval) return {};
  // last_turn_ is not moved here, so each later call stays due and keeps returning kOutsideHours
  // until the hours begin. Only the first of these calls announces.
  if (schedule_.active_hours && !schedule_.active_hours->Contains(LocalMinuteOfDay(now))) {
    const bool announce = !announced_outside_;
    announced_outside_ = true;
    return {Action::kOutsideHours, announce};
  }
  // Resetting the flag lets the next stretch outside the hours announce again.
  announced_outside_ = false;
  // Counting from now rather than from the last turn means a machine that slept through many
  // intervals gets one turn, not several.
  last_turn_ = now;
  return {Action::kRun, false};
}

}  // namespace qinghe
