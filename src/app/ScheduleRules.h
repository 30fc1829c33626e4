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

// What stops a scheduled change for now. A change the user asks for (menu,
// hotkey) never looks at these.
struct QuietInputs {
  bool userBusy = false;          // presentation, full-screen game or video, a full-screen window
  bool onBatterySaver = false;    // on battery with battery saver on
  bool skipOnBatterySaver = false;  // the user's option; off means battery state is ignored
};

enum class TickAction {
  kNothing,   // no change, and none waiting afterwards
  kChange,    // change now (a due change, or one postponed earlier)
  kPostpone,  // a change is due (or waiting) but the user is busy: keep it waiting
};

// The decision of one tick with the quiet rules on top of DecideSchedule:
// due is what DecideSchedule said; pending says a change was postponed on an
// earlier tick. Any number of missed changes collapse into the one pending
// change. Battery saver drops changes rather than postponing them: the user
// asked for none while it is on, not for a burst when the charger returns.
TickAction DecideQuietTick(bool due, bool pending, const QuietInputs& quiet);

// One tick in full: DecideSchedule, then DecideQuietTick. rearm is
// DecideSchedule's, whatever the quiet rules say.
struct QuietDecision {
  TickAction action = TickAction::kNothing;
  bool rearm = false;
};
QuietDecision DecideQuietSchedule(int changeWhen, const LocalClock& now, int64_t elapsed, int lastDay, bool pending,
                                  const QuietInputs& quiet);

// Screen rectangle, right and bottom exclusive.
struct ScreenRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// What the Win32 side learns about the user's activity.
struct BusyFacts {
  // SHQueryUserNotificationState's answer (1..7); 0 when the call failed or
  // the system has none.
  int notificationState = 0;
  bool haveForeground = false;  // a foreground window exists and its rectangles were read
  // The shell's desktop (GetShellWindow), the taskbar, or the desktop window
  // itself (class #32769): those cover the monitor without the user being busy.
  bool foregroundIsShell = false;
  ScreenRect foreground;
  ScreenRect monitor;  // the monitor the foreground window is on
};

// Presentation mode (4), a full-screen Direct3D program (3) or another
// program in full screen (2); else a foreground window that covers its whole
// monitor and is not the shell's. The fallback matters where the query
// always answers "accepts notifications".
bool UserIsBusy(const BusyFacts& facts);

// How ArmChangeTimer sets the timer.
struct ChangeTimerPlan {
  bool run = false;        // false: ChangeAtTime is off, no timer at all
  uint32_t delayMs = 0;    // first (or only) period
  bool periodic = false;   // true: delayMs is already the final period
};
ChangeTimerPlan PlanChangeTimer(bool changeAtTime, int changeWhen, int secondOfMinute);

constexpr uint32_t kMinuteTimerMs = 60000;

}  // namespace backlume
