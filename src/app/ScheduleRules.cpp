/*
 * Turns one reading of the clock into the change schedule's decisions, with no state kept between
 * calls. ToLocalClock and ScheduleElapsed produce the inputs: the tick's local time and the
 * seconds since the last change. DecideSchedule turns those into whether a change is due and
 * whether the timer must be re-aligned. DecideQuietTick then lets busy and battery-saver facts
 * hold a due change back or drop it, and DecideQuietSchedule chains the two for a tick. UserIsBusy
 * and PlanChangeTimer separately judge activity facts and the timer's first period.
 */
#include "app/ScheduleRules.h"

#include <ctime>

namespace backlume {

bool ToLocalClock(int64_t unixTime, LocalClock* out) {
  std::time_t t = static_cast<std::time_t>(unixTime);
  std::tm tm{};
#ifdef _WIN32
  if (localtime_s(&tm, &t) != 0) return false;
#else
  if (!localtime_r(&t, &tm)) return false;
#endif
  out->second = tm.tm_sec;
  out->minute = tm.tm_min;
  out->hour = tm.tm_hour;
  out->weekday = tm.tm_wday;
  out->yearDay = tm.tm_yday;
  return true;
}

int64_t ScheduleElapsed(int changeWhen, int64_t now, uint32_t lastRegularChange,
                        uint32_t appStartTime) {
  int64_t since = lastRegularChange;
  // For options below 10 a later program start resets the count; e.g. last change at 1000 and
  // start at 5000 measure from 5000.
  if (changeWhen < 10 && appStartTime > lastRegularChange) since = appStartTime;
  int64_t elapsed = now - since;
  if (elapsed < 0) elapsed = 2147483647;
  return elapsed;
}

ScheduleDecision DecideSchedule(int changeWhen, const LocalClock& now, int64_t elapsed, int lastDay) {
  ScheduleDecision d;
  // A tick off second 0 means the timer has drifted from the full minute, which is what rearm
  // realigns.
  const bool late = now.second != 0;
  switch (changeWhen) {
    case 0:
    case 1:
      d.change = true;
      break;
    case 2:
      // Every minute: a tick landing at second 5 with 45 s elapsed changes nothing but is late, so
      // it rearms.
      d.change = now.second == 0 || elapsed >= 60;
      d.rearm = late || elapsed > 60;
      break;
    case 3:
    case 4:
    case 5:
    case 6:
    case 7: {
      static const int kEveryMinutes[] = {5, 10, 15, 30, 60};
      // Options 3..7 index the table: option 5 means every 15 minutes, changing at minutes 0, 15,
      // 30 and 45 within their first 10 seconds.
      const int every = kEveryMinutes[changeWhen - 3];
      d.change = now.minute % every == 0 && now.second < 10;
      d.rearm = late || elapsed > int64_t(every) * 60;
      break;
    }
    case 8:
    case 9: {
      const int hour = changeWhen == 8 ? 12 : 0;
      // Noon or midnight within 30 seconds, or a catch-up once a whole day has passed since the
      // last change.
      d.change = (now.hour == hour && now.minute == 0 && now.second < 30) || elapsed >= 86400;
      d.rearm = late || elapsed > 86400;
      break;
    }
    default:
      if (changeWhen >= 10 && changeWhen <= 16) {
        // Option 10 is Sunday through 16 Saturday; the day check allows one change a day although
        // the tick comes every minute.
        d.change = now.weekday == changeWhen - 10 && now.yearDay != lastDay;
        d.rearm = elapsed > 604800;
      }
      break;
  }
  return d;
}

TickAction DecideQuietTick(bool due, bool pending, const QuietInputs& quiet) {
  if (!due && !pending) return TickAction::kNothing;
  // Battery saver wins over a pending change too, so the waiting one is dropped.
  if (quiet.skipOnBatterySaver && quiet.onBatterySaver) return TickAction::kNothing;
  return quiet.userBusy ? TickAction::kPostpone : TickAction::kChange;
}

QuietDecision DecideQuietSchedule(int changeWhen, const LocalClock& now, int64_t elapsed, int lastDay, bool pending,
                                  const QuietInputs& quiet) {
  const ScheduleDecision d = DecideSchedule(changeWhen, now, elapsed, lastDay);
  QuietDecision q;
  q.action = DecideQuietTick(d.change, pending, quiet);
  q.rearm = d.rearm;
  return q;
}

bool UserIsBusy(const BusyFacts& facts) {
  constexpr int kBusy = 2, kD3DFullScreen = 3, kPresentation = 4;
  if (facts.notificationState == kBusy || facts.notificationState == kD3DFullScreen ||
      facts.notificationState == kPresentation)
    return true;
  if (!facts.haveForeground || facts.foregroundIsShell) return false;
  const ScreenRect& w = facts.foreground;
  const ScreenRect& m = facts.monitor;
  // An empty monitor rectangle cannot be covered, so it never counts as full screen.
  if (m.right <= m.left || m.bottom <= m.top) return false;
  // A maximised window stops at the work area (the taskbar stays visible)
  // and so does not count; a full-screen one reaches every edge, often with
  // its frame hanging over them.
  return w.left <= m.left && w.top <= m.top && w.right >= m.right && w.bottom >= m.bottom;
}

ChangeTimerPlan PlanChangeTimer(bool changeAtTime, int changeWhen, int secondOfMinute) {
  ChangeTimerPlan plan;
  if (!changeAtTime) return plan;
  plan.run = true;
  // A stored option below 0 cannot come from the dialog; it gets the short
  // timer, and DecideSchedule never finds a change due for it.
  if (changeWhen == 0) {
    plan.delayMs = 15000;
    plan.periodic = true;
  } else if (changeWhen == 1 || changeWhen < 0) {
    plan.delayMs = 30000;
    plan.periodic = true;
  } else {
    // Aims the first tick at the next full minute; e.g. second 45 gives 15000 ms, and second 60
    // gives 0, raised to 100.
    int delay = (60 - secondOfMinute) * 1000;
    if (delay < 100) delay = 100;
    plan.delayMs = static_cast<uint32_t>(delay);
    plan.periodic = false;
  }
  return plan;
}

}  // namespace backlume
