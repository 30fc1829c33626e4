#include "app/Schedule.h"

#include <windows.h>

#include <ctime>

#include "app/AppGlobals.h"
#include "app/ScheduleRules.h"
#include "render/Wallpaper.h"
#include "settings/AppSettings.h"

namespace {

// False while the first tick at the next full minute is awaited.
bool timerPeriodic = false;
uint32_t timerDelayMs = 0;  // what the timer was last set to; 0 = not running

void ScheduledChange() { ChangeWallpaper(true, true); }
void (*scheduledChange)() = &ScheduledChange;

void SetChangeTimer(uint32_t delayMs, bool periodic) {
  SetTimer(g_trayWindow, CHANGE_TIMER_ID, delayMs, nullptr);
  timerDelayMs = delayMs;
  timerPeriodic = periodic;
}

void CheckSchedule() {
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  backlume::LocalClock last, local;
  const int lastDay = backlume::ToLocalClock(g_settings->LastRegularChange, &last) ? last.yearDay : -1;
  const int option = g_settings->ChangeWhen;
  const int64_t elapsed =
      backlume::ScheduleElapsed(option, now, g_settings->LastRegularChange, g_settings->appStartTime);
  if (!backlume::ToLocalClock(now, &local)) return;
  const backlume::ScheduleDecision d = backlume::DecideSchedule(option, local, elapsed, lastDay);
  if (d.change) scheduledChange();
  if (d.rearm) ArmChangeTimer();
}

}  // namespace

void ArmChangeTimer() {
  KillTimer(g_trayWindow, CHANGE_TIMER_ID);
  timerDelayMs = 0;
  backlume::LocalClock local;
  const bool haveTime = backlume::ToLocalClock(static_cast<int64_t>(std::time(nullptr)), &local);
  const backlume::ChangeTimerPlan plan =
      backlume::PlanChangeTimer(g_settings->ChangeAtTime, g_settings->ChangeWhen, haveTime ? local.second : 0);
  if (!plan.run) return;
  SetChangeTimer(plan.delayMs, plan.periodic);
}

void OnChangeTimerTick() {
  if (!timerPeriodic) {
    backlume::LocalClock local;
    if (!backlume::ToLocalClock(static_cast<int64_t>(std::time(nullptr)), &local)) return;
    KillTimer(g_trayWindow, CHANGE_TIMER_ID);
    SetChangeTimer(backlume::kMinuteTimerMs, true);
  }
  CheckSchedule();
}

ChangeTimerState CurrentChangeTimer() { return ChangeTimerState{timerDelayMs, timerPeriodic}; }

void SetScheduledChangeForTesting(void (*change)()) { scheduledChange = change ? change : &ScheduledChange; }
