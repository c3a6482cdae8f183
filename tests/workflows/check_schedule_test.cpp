#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "workflows/check_schedule.h"

namespace qinghe {
namespace {

using namespace std::chrono_literals;
using TimePoint = std::chrono::system_clock::time_point;

// A local wall-clock time on day `day` of December 2026: the clock the tests set.
TimePoint At(int day, int hour, int minute) {
  std::tm local{};
  local.tm_year = 2026 - 1900;
  local.tm_mon = 11;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

std::string Clock(TimePoint at) {
  const int minute = LocalMinuteOfDay(at);
  return std::to_string(minute / 60) + ":" + (minute % 60 < 10 ? "0" : "") +
         std::to_string(minute % 60);
}

TEST(CheckScheduleTest, ActiveHoursAndIntervalsAreReadAsUsersWriteThem) {
  struct HoursCase {
    std::string text;
    std::optional<ActiveHours> hours;
  };
  const std::vector<HoursCase> hours = {
      {"8-23", ActiveHours{8 * 60, 23 * 60}},
      {"08:00-23:00", ActiveHours{8 * 60, 23 * 60}},
      {"8:30-24", ActiveHours{8 * 60 + 30, 0}},
      {"22-6", ActiveHours{22 * 60, 6 * 60}},
      {"8-8", std::nullopt},
      {"0-24", std::nullopt},  // the whole day is no window: leave the hours unset
      {"25-3", std::nullopt},
      {"8:5-9", std::nullopt},
      {"8", std::nullopt},
      {"", std::nullopt},
      {"a-b", std::nullopt},
  };
  for (const HoursCase& c : hours) {
    EXPECT_EQ(ParseActiveHours(c.text), c.hours) << c.text;
  }
  EXPECT_EQ(ActiveHoursText(*ParseActiveHours("8-23")), "08:00-23:00");
  EXPECT_EQ(ParseActiveHours(ActiveHoursText(*ParseActiveHours("22:30-6"))),
            ParseActiveHours("22:30-6"));

  struct IntervalCase {
    std::string text;
    std::optional<std::chrono::minutes> interval;
  };
  const std::vector<IntervalCase> intervals = {
      {"30m", 30min}, {"2h", 120min}, {"1h30m", 90min}, {"45", 45min}, {"24h", 1440min},
      {"10m", 10min}, {"9m", {}},     {"25h", {}},      {"0", {}},     {"", {}},
      {"30s", {}},    {"h", {}},      {"-30m", {}},     {"30m5", {}},
  };
  for (const IntervalCase& c : intervals) {
    EXPECT_EQ(ParseCheckInterval(c.text), c.interval) << c.text;
  }
}

// Polls the clock every minute from `from` to `to` and returns the times of the turns taken
// and how often the wait outside the hours was announced.
struct Walk {
  std::vector<std::string> runs;
  int announced = 0;
};
Walk PollEveryMinute(TurnClock& turns, TimePoint from, TimePoint to) {
  Walk walk;
  for (TimePoint t = from; t <= to; t += 1min) {
    const TurnClock::Decision d = turns.Decide(t);
    if (d.action == TurnClock::Action::kRun) walk.runs.push_back(Clock(t));
    if (d.announce_outside) ++walk.announced;
  }
  return walk;
}

TEST(CheckScheduleTest, NoTurnOutsideTheActiveHoursAndTheWaitIsSaidOnce) {
  TurnClock turns({30min, ParseActiveHours("8-23")});
  turns.Start(At(1, 21, 10));
  const Walk evening = PollEveryMinute(turns, At(1, 21, 10), At(2, 9, 5));
  EXPECT_EQ(evening.runs,
            (std::vector<std::string>{"21:40", "22:10", "22:40", "8:00", "8:30", "9:00"}));
  EXPECT_EQ(evening.announced, 1);

  // The rest of the day runs every half hour up to 22:30; the next night says it again, once.
  const Walk next = PollEveryMinute(turns, At(2, 9, 6), At(3, 7, 0));
  ASSERT_EQ(next.runs.size(), 27U);
  EXPECT_EQ(next.runs.front(), "9:30");
  EXPECT_EQ(next.runs.back(), "22:30");
  EXPECT_EQ(next.announced, 1);

  // Hours across midnight.
  TurnClock night({60min, ParseActiveHours("22-2")});
  night.Start(At(5, 20, 0));
  EXPECT_EQ(PollEveryMinute(night, At(5, 20, 0), At(6, 4, 0)).runs,
            (std::vector<std::string>{"22:00", "23:00", "0:00", "1:00"}));
}

TEST(CheckScheduleTest, AMachineThatSleptTakesOneTurnOnWaking) {
  TurnClock turns({30min, std::nullopt});
  turns.Start(At(1, 10, 0));
  int runs = 0;
  // Awake until 10:45, then asleep for three hours: the timer's next look is at 13:45.
  const std::vector<TimePoint> looks = {At(1, 10, 15), At(1, 10, 30), At(1, 10, 45), At(1, 13, 45),
                                        At(1, 13, 46), At(1, 14, 0),  At(1, 14, 15)};
  std::vector<std::string> taken;
  for (const TimePoint t : looks) {
    if (turns.Decide(t).action == TurnClock::Action::kRun) {
      ++runs;
      taken.push_back(Clock(t));
    }
  }
  EXPECT_EQ(taken, (std::vector<std::string>{"10:30", "13:45", "14:15"}));
  EXPECT_EQ(runs, 3);

  // Waking outside the hours: the missed turn waits for them and is taken once.
  TurnClock office({30min, ParseActiveHours("8-23")});
  office.Start(At(3, 22, 30));
  EXPECT_EQ(office.Decide(At(4, 6, 0)).action, TurnClock::Action::kOutsideHours);
  EXPECT_EQ(PollEveryMinute(office, At(4, 7, 58), At(4, 8, 20)).runs,
            std::vector<std::string>{"8:00"});

  // A clock set back starts the count again instead of waiting out the difference.
  TurnClock back({30min, std::nullopt});
  back.Start(At(9, 12, 0));
  EXPECT_EQ(back.Decide(At(9, 11, 0)).action, TurnClock::Action::kWait);
  EXPECT_EQ(back.Decide(At(9, 11, 30)).action, TurnClock::Action::kRun);
}

}  // namespace
}  // namespace qinghe
