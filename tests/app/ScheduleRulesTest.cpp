/*
 * Table-driven checks of the pure schedule rules: whether a tick changes and re-aligns the timer,
 * how elapsed time is measured, how a busy user or battery saver alters a due change, when a
 * foreground window counts as full screen, how the timer is planned, and how Unix time becomes a
 * LocalClock. Each row's label or inputs are streamed on failure, so the failing case is named.
 */
#include "app/ScheduleRules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using backlume::ChangeTimerPlan;
using backlume::DecideSchedule;
using backlume::LocalClock;
using backlume::PlanChangeTimer;
using backlume::ScheduleElapsed;

namespace {

// This is the largest signed 32-bit value. ScheduleElapsed returns it when now is earlier than its
// reference point, and the rows expect it to make the minute and noon options both change and
// re-align at once.
constexpr int64_t kBackwards = 2147483647;

struct DecisionCase {
  const char* what;
  int option;
  int hour, minute, second, weekday, yearDay;
  // Seconds since the reference point that ScheduleElapsed would pick.
  int64_t elapsed;
  // Day of the year of the last change; the weekday rows show it compared with yearDay.
  int lastDay;
  bool change;
  bool rearm;
};

// The rows act as a rule set. A tick off its slot re-aligns (rearm), and so does an elapsed time
// beyond the period: hour 3601 does, 3599 does not. For the minute option, a late tick at 10:08:05
// changes only once 60 s have passed (59 no, 60 yes). The quarter option accepts 10:15:09 but not
// 10:15:10, and noon accepts up to 12:00:29. For a weekday option, a change already made on day 45
// blocks another even 364 days later, while that gap still re-arms.
const DecisionCase kCases[] = {
    {"every 15 s: every tick", 0, 3, 7, 13, 2, 40, 1, 40, true, false},
    {"every 30 s: every tick", 1, 3, 7, 44, 2, 40, 0, 40, true, false},
    {"minute: tick at second 0", 2, 10, 8, 0, 2, 40, 3, 40, true, false},
    {"minute: late tick, 59 s since start", 2, 10, 8, 5, 2, 40, 59, 40, false, true},
    {"minute: late tick, 60 s since start", 2, 10, 8, 5, 2, 40, 60, 40, true, true},
    {"minute: on time after a long gap", 2, 10, 8, 0, 2, 40, 61, 40, true, true},
    {"5 min: 10:15:00", 3, 10, 15, 0, 2, 40, 120, 40, true, false},
    {"5 min: 10:16:00", 3, 10, 16, 0, 2, 40, 60, 40, false, false},
    {"5 min: gap of 301 s", 3, 10, 16, 0, 2, 40, 301, 40, false, true},
    {"10 min: 10:20:00", 4, 10, 20, 0, 2, 40, 600, 40, true, false},
    {"10 min: 10:15:00", 4, 10, 15, 0, 2, 40, 300, 40, false, false},
    {"quarter: started 10:07:20, first tick 10:08:00", 5, 10, 8, 0, 2, 40, 40, 40, false, false},
    {"quarter: 10:15:00", 5, 10, 15, 0, 2, 40, 460, 40, true, false},
    {"quarter: late tick 10:15:09 still counts, re-aligns", 5, 10, 15, 9, 2, 40, 469, 40, true, true},
    {"quarter: 10:15:10 is too late", 5, 10, 15, 10, 2, 40, 470, 40, false, true},
    {"quarter: no catch-up after sleep", 5, 10, 17, 0, 2, 40, 5000, 40, false, true},
    {"half hour: 10:30:00", 6, 10, 30, 0, 2, 40, 900, 40, true, false},
    {"half hour: 10:45:00", 6, 10, 45, 0, 2, 40, 900, 40, false, false},
    {"hour: 11:00:00 after a gap", 7, 11, 0, 0, 2, 40, 3601, 40, true, true},
    {"hour: 11:00:00 within the hour", 7, 11, 0, 0, 2, 40, 3599, 40, true, false},
    {"noon: started 14:00, next day 12:00:00", 8, 12, 0, 0, 3, 41, 79200, 40, true, false},
    {"noon: 12:00:29", 8, 12, 0, 29, 3, 41, 79229, 40, true, true},
    {"noon: 12:00:30", 8, 12, 0, 30, 3, 41, 79230, 40, false, true},
    {"noon: asleep over noon, 24 h not yet passed", 8, 13, 5, 0, 3, 41, 86399, 40, false, false},
    {"noon: asleep over noon, 24 h passed", 8, 14, 1, 0, 3, 41, 86400, 40, true, false},
    {"noon: long gap re-aligns", 8, 14, 2, 0, 3, 41, 86401, 40, true, true},
    {"midnight: 00:00:00", 9, 0, 0, 0, 3, 41, 3600, 40, true, false},
    {"midnight: noon is not midnight", 9, 12, 0, 0, 3, 41, 3600, 40, false, false},
    {"Sunday: first Sunday, never changed before", 10, 0, 0, 0, 0, 45, kBackwards - 1, 0, true, true},
    {"Sunday: a Saturday re-arms while waiting", 10, 23, 59, 0, 6, 44, 1797000000, 0, false, true},
    {"Sunday: changed already today", 10, 9, 0, 0, 0, 45, 3600, 45, false, false},
    {"Sunday: same day of the year in an earlier year", 10, 9, 0, 0, 0, 45, 31449600, 45, false, true},
    {"Wednesday on a Wednesday", 13, 9, 0, 0, 3, 47, 604800, 40, true, false},
    {"Saturday on a Friday", 16, 9, 0, 0, 5, 46, 604800, 39, false, false},
    {"clock set backwards: minute catches up", 2, 10, 8, 7, 2, 40, kBackwards, 40, true, true},
    {"clock set backwards: noon catches up", 8, 9, 0, 0, 2, 40, kBackwards, 40, true, true},
    {"option 17 decides nothing", 17, 12, 0, 0, 0, 45, kBackwards, 3, false, false},
    {"option -1 decides nothing", -1, 12, 0, 0, 0, 45, kBackwards, 3, false, false},
};

TEST(ScheduleRules, DecisionTable) {
  for (const DecisionCase& c : kCases) {
    LocalClock now;
    now.hour = c.hour;
    now.minute = c.minute;
    now.second = c.second;
    now.weekday = c.weekday;
    now.yearDay = c.yearDay;
    // Both outputs are checked separately, so a row can fail on change alone or on rearm alone.
    auto d = DecideSchedule(c.option, now, c.elapsed, c.lastDay);
    EXPECT_EQ(d.change, c.change) << c.what;
    EXPECT_EQ(d.rearm, c.rearm) << c.what;
  }
}

// The argument order is option, now, last change, start. Interval options subtract the later of
// the last change and the start (1100 - max(400, 1000) = 100). Weekday options subtract the last
// change alone (1100 - 400 = 700), so time before start-up still counts toward the week.
TEST(ScheduleRules, ElapsedMeasuresFromTheLaterStartExceptForWeekdays) {
  // Started at 1000, last scheduled change at 400, now 1100.
  EXPECT_EQ(ScheduleElapsed(5, 1100, 400, 1000), 100);
  EXPECT_EQ(ScheduleElapsed(9, 1100, 400, 1000), 100);
  EXPECT_EQ(ScheduleElapsed(10, 1100, 400, 1000), 700);
  EXPECT_EQ(ScheduleElapsed(16, 1100, 400, 1000), 700);
  // A change made after start-up counts from the change.
  EXPECT_EQ(ScheduleElapsed(2, 1100, 1050, 1000), 50);
  // Never changed: weekday options measure from the epoch.
  EXPECT_EQ(ScheduleElapsed(10, 1797000000, 0, 1796999000), 1797000000);
  // Clock set backwards before the last change.
  EXPECT_EQ(ScheduleElapsed(2, 1000, 2000, 900), kBackwards);
  // Weekday option 12 is caught too: now (1000) is before the last change (2000), so it gets
  // kBackwards instead of a negative count.
  EXPECT_EQ(ScheduleElapsed(12, 1000, 2000, 900), kBackwards);
  // Here the last change (900) is before now, but start-up (2000) is after now. The interval path
  // measures from start-up, so it also gives kBackwards.
  EXPECT_EQ(ScheduleElapsed(2, 1000, 900, 2000), kBackwards);
}

using backlume::BusyFacts;
using backlume::DecideQuietSchedule;
using backlume::QuietInputs;
using backlume::ScreenRect;
using backlume::TickAction;
using backlume::UserIsBusy;

struct QuietCase {
  const char* what;
  int option;
  int hour, minute, second;
  int64_t elapsed;
  // A change postponed by an earlier tick that is still waiting.
  bool pending;
  bool busy, batterySaver, skipOnBatterySaver;
  TickAction action;
  bool rearm;
};

// The rows show the precedence. Battery saver with skipOnBatterySaver on gives kNothing, even for
// a due or waiting change. Otherwise a busy user turns a due or waiting change into kPostpone, and
// an idle user gets a single kChange. Re-aligning follows the plain decision, so 10:15:05 still
// re-arms while postponed.
TEST(ScheduleRules, QuietDecisionTable) {
  const TickAction change = TickAction::kChange, postpone = TickAction::kPostpone, nothing = TickAction::kNothing;
  const QuietCase cases[] = {
      {"quarter due, user idle", 5, 10, 15, 0, 900, false, false, false, false, change, false},
      {"quarter due, user busy", 5, 10, 15, 0, 900, false, true, false, false, postpone, false},
      {"not due, user busy, nothing waiting", 5, 10, 16, 0, 60, false, true, false, false, nothing, false},
      {"not due, still busy, one waiting", 5, 10, 16, 0, 60, true, true, false, false, postpone, false},
      {"not due, no longer busy: the waiting change", 5, 10, 16, 0, 60, true, false, false, false, change, false},
      {"due again while one waits: still one change", 5, 10, 30, 0, 1800, true, false, false, false, change, true},
      {"late tick keeps re-aligning while postponed", 5, 10, 15, 5, 905, false, true, false, false, postpone, true},
      {"every 15 s, busy", 0, 10, 15, 15, 15, false, true, false, false, postpone, false},
      {"battery saver ignored without the option", 5, 10, 15, 0, 900, false, false, true, false, change, false},
      {"battery saver with the option: no change", 5, 10, 15, 0, 900, false, false, true, true, nothing, false},
      {"battery saver drops a waiting change too", 5, 10, 16, 0, 60, true, false, true, true, nothing, false},
      {"option on, mains power", 5, 10, 15, 0, 900, false, false, false, true, change, false},
      {"option on, battery saver and busy", 2, 10, 15, 0, 70, false, true, true, true, nothing, true},
      {"option 17 with a waiting change", 17, 10, 15, 0, 900, true, false, false, false, change, false},
  };
  for (const QuietCase& c : cases) {
    LocalClock now;
    now.hour = c.hour;
    now.minute = c.minute;
    now.second = c.second;
    QuietInputs quiet;
    quiet.userBusy = c.busy;
    quiet.onBatterySaver = c.batterySaver;
    quiet.skipOnBatterySaver = c.skipOnBatterySaver;
    auto d = DecideQuietSchedule(c.option, now, c.elapsed, 40, c.pending, quiet);
    EXPECT_EQ(d.action, c.action) << c.what;
    EXPECT_EQ(d.rearm, c.rearm) << c.what;
  }
}

// Per the labels, the busy, Direct3D and presentation states are busy on their own. Otherwise the
// foreground window must reach or pass every edge of its monitor's rectangle, as {-8, -8, 1032,
// 776} does. It must also not be the shell, and an empty monitor rectangle never counts. One pixel
// short on any side is not busy.
TEST(ScheduleRules, BusyFromNotificationStateAndForegroundWindow) {
  // Rectangles are left, top, right, bottom, as the one-pixel-short rows show.
  const ScreenRect monitor{0, 0, 1024, 768};
  const ScreenRect second{1024, 0, 2944, 1080};
  struct Case {
    const char* what;
    int state;
    bool haveForeground, isShell;
    ScreenRect window, monitor;
    bool busy;
  } cases[] = {
      {"query failed, no foreground", 0, false, false, {}, monitor, false},
      {"accepts notifications, small window", 5, true, false, {100, 100, 600, 500}, monitor, false},
      {"busy (another program full screen)", 2, false, false, {}, monitor, true},
      {"full-screen Direct3D", 3, true, false, {100, 100, 600, 500}, monitor, true},
      {"presentation mode", 4, true, false, {100, 100, 600, 500}, monitor, true},
      {"quiet time is not busy", 6, true, false, {100, 100, 600, 500}, monitor, false},
      {"borderless window covering the monitor", 5, true, false, {0, 0, 1024, 768}, monitor, true},
      {"frame hanging over every edge", 5, true, false, {-8, -8, 1032, 776}, monitor, true},
      {"maximised above the taskbar", 5, true, false, {0, 0, 1024, 728}, monitor, false},
      {"one pixel short on the left", 5, true, false, {1, 0, 1024, 768}, monitor, false},
      {"one pixel short at the top", 5, true, false, {0, 1, 1024, 768}, monitor, false},
      {"one pixel short on the right", 5, true, false, {0, 0, 1023, 768}, monitor, false},
      {"desktop window or shell covers the monitor", 5, true, true, {0, 0, 1024, 768}, monitor, false},
      {"full screen on the second monitor", 5, true, false, {1024, 0, 2944, 1080}, second, true},
      {"spanning the first, measured on the second", 5, true, false, {0, 0, 1024, 768}, second, false},
      {"no monitor rectangle", 5, true, false, {0, 0, 1024, 768}, {}, false},
  };
  for (const Case& c : cases) {
    BusyFacts f;
    f.notificationState = c.state;
    f.haveForeground = c.haveForeground;
    f.foregroundIsShell = c.isShell;
    f.foreground = c.window;
    f.monitor = c.monitor;
    EXPECT_EQ(UserIsBusy(f), c.busy) << c.what;
  }
}

struct PlanCase {
  bool changeAtTime;
  int option;
  int second;
  bool run;
  uint32_t delayMs;
  bool periodic;
};

// With timed changes off, there is no timer. Options 0 and 1 repeat every 15 s and 30 s, and so
// does -3 at 30 s. Other options wait once for the next full minute, (60 - second) * 1000 ms: 20
// gives 40000 and 59 gives 1000. A second of 60 would give 0, so the floor of 100 ms applies.
TEST(ScheduleRules, TimerPlan) {
  const PlanCase cases[] = {
      {false, 0, 0, false, 0, false},  {false, 5, 20, false, 0, false},
      {true, 0, 20, true, 15000, true}, {true, 1, 20, true, 30000, true},
      {true, 5, 20, true, 40000, false}, {true, 2, 0, true, 60000, false},
      {true, 16, 59, true, 1000, false}, {true, 8, 60, true, 100, false},  // leap second
      {true, -3, 20, true, 30000, true}, {true, 17, 30, true, 30000, false},
  };
  for (const PlanCase& c : cases) {
    ChangeTimerPlan p = PlanChangeTimer(c.changeAtTime, c.option, c.second);
    EXPECT_EQ(p.run, c.run) << c.option << " at second " << c.second;
    EXPECT_EQ(p.delayMs, c.delayMs) << c.option << " at second " << c.second;
    EXPECT_EQ(p.periodic, c.periodic) << c.option << " at second " << c.second;
  }
}

// TZ set to UTC0 plus tzset makes local time equal UTC, so the fields depend only on the Unix
// time. The variable stays set for the rest of the process. The weekday counts Sunday as 0, and
// yearDay starts at 0.
TEST(ScheduleRules, LocalClockFromUnixTime) {
  setenv("TZ", "UTC0", 1);
  tzset();
  LocalClock c;
  ASSERT_TRUE(backlume::ToLocalClock(1797156909, &c));  // 2026-12-13 10:15:09, a Sunday
  EXPECT_EQ(c.hour, 10);
  EXPECT_EQ(c.minute, 15);
  EXPECT_EQ(c.second, 9);
  EXPECT_EQ(c.weekday, 0);
  EXPECT_EQ(c.yearDay, 346);
  ASSERT_TRUE(backlume::ToLocalClock(0, &c));
  EXPECT_EQ(c.weekday, 4);  // 1970-01-01 was a Thursday
  EXPECT_EQ(c.yearDay, 0);
}

}  // namespace
