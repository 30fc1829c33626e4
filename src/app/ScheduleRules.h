#pragma once
// The decision of one tick of the change schedule, as plain functions of the
// clock so that every option can be checked without waiting for it. No Win32.
#include <cstdint>

namespace backlume {

// Local broken-down time of the tick.
struct LocalClock {
  int second = 0;   // 0..60
  int minute = 0;   // 0..59
  int hour = 0;     // 0..23
  int weekday = 0;  // 0 = Sunday
  int yearDay = 0;  // 0..365
};

// Converts Unix time to the system's local time; false when the runtime
// cannot (out-of-range time).
bool ToLocalClock(int64_t unixTime, LocalClock* out);

// Seconds since the last scheduled change: for the weekday options (10..16)
// measured from lastRegularChange alone, for the others from the later of
// lastRegularChange and appStartTime. A clock set backwards (negative result)
// counts as 2147483647 so that the catch-up rules fire.
int64_t ScheduleElapsed(int changeWhen, int64_t now, uint32_t lastRegularChange,
                        uint32_t appStartTime);

struct ScheduleDecision {
  bool change = false;  // ChangeWallpaper(scheduled, forward) is due
  bool rearm = false;   // restart the timer aligned to the next full minute
};

// changeWhen outside 0..16 decides nothing. lastDay is the local day of the
// year of lastRegularChange.
ScheduleDecision DecideSchedule(int changeWhen, const LocalClock& now, int64_t elapsed, int lastDay);

// How ArmChangeTimer sets the timer.
struct ChangeTimerPlan {
  bool run = false;        // false: ChangeAtTime is off, no timer at all
  uint32_t delayMs = 0;    // first (or only) period
  bool periodic = false;   // true: delayMs is already the final period
};
ChangeTimerPlan PlanChangeTimer(bool changeAtTime, int changeWhen, int secondOfMinute);

constexpr uint32_t kMinuteTimerMs = 60000;

}  // namespace backlume
