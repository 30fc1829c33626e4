#include "app/Schedule.h"

#include <windows.h>

#include <ctime>
#include <string>

#include "app/AppGlobals.h"
#include "app/ScheduleRules.h"
#include "diag/Logger.h"
#include "render/Wallpaper.h"
#include "settings/AppSettings.h"

namespace {

// False while the first tick at the next full minute is awaited.
bool timerPeriodic = false;
uint32_t timerDelayMs = 0;  // what the timer was last set to; 0 = not running

void ScheduledChange() { ChangeWallpaper(true, true); }
void (*scheduledChange)() = &ScheduledChange;

// A scheduled change held back while the user was busy; it is made, once, at
// the first tick that finds the user idle.
bool changePending = false;
// The battery-saver skip is logged when it starts, not on every tick.
bool skipLogged = false;

// Vista and later; looked up so that the program still starts without it.
using QueryNotificationStateFn = HRESULT(WINAPI*)(int*);

int NotificationState() {
  static const QueryNotificationStateFn query = [] {
    HMODULE shell = GetModuleHandleW(L"shell32.dll");
    return shell ? reinterpret_cast<QueryNotificationStateFn>(
                       reinterpret_cast<void*>(GetProcAddress(shell, "SHQueryUserNotificationState")))
                 : nullptr;
  }();
  int state = 0;
  if (!query || FAILED(query(&state))) return 0;
  return state;
}

backlume::ScreenRect ToScreenRect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// The shell's own windows cover the monitor while the user is doing nothing:
// the desktop window itself (which is the foreground window when nothing else
// is open), the shell's desktop and the taskbar.
bool IsShellWindow(HWND hwnd) {
  if (hwnd == GetDesktopWindow() || hwnd == GetShellWindow()) return true;
  wchar_t cls[64] = L"";
  GetClassNameW(hwnd, cls, 64);
  static const wchar_t* const kShellClasses[] = {L"#32769", L"Progman", L"WorkerW", L"Shell_TrayWnd",
                                                 L"Shell_SecondaryTrayWnd"};
  for (const wchar_t* name : kShellClasses)
    if (lstrcmpiW(cls, name) == 0) return true;
  return false;
}

bool RealUserBusy() {
  backlume::BusyFacts facts;
  facts.notificationState = NotificationState();
  HWND foreground = GetForegroundWindow();
  RECT window;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (foreground && GetWindowRect(foreground, &window) &&
      GetMonitorInfoW(MonitorFromWindow(foreground, MONITOR_DEFAULTTONEAREST), &monitor)) {
    facts.haveForeground = true;
    facts.foregroundIsShell = IsShellWindow(foreground);
    facts.foreground = ToScreenRect(window);
    facts.monitor = ToScreenRect(monitor.rcMonitor);
  }
  return backlume::UserIsBusy(facts);
}

bool RealBatterySaverOn() {
  SYSTEM_POWER_STATUS status{};
  if (!GetSystemPowerStatus(&status)) return false;
  // The byte after the battery percentage is the system status flag (older
  // headers call it Reserved1); bit 0 is battery saver.
  return status.ACLineStatus == 0 && (status.Reserved1 & SYSTEM_STATUS_FLAG_POWER_SAVING_ON) != 0;
}

bool (*userBusy)() = &RealUserBusy;
bool (*batterySaverOn)() = &RealBatterySaverOn;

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
  backlume::QuietInputs quiet;
  quiet.skipOnBatterySaver = g_settings->NoChangeOnBatterySaver;
  // Asked only when a change is at stake: most ticks decide nothing.
  if (changePending || backlume::DecideSchedule(option, local, elapsed, lastDay).change) {
    quiet.userBusy = userBusy();
    quiet.onBatterySaver = quiet.skipOnBatterySaver && batterySaverOn();
  }
  const backlume::QuietDecision d =
      backlume::DecideQuietSchedule(option, local, elapsed, lastDay, changePending, quiet);
  switch (d.action) {
    case backlume::TickAction::kPostpone:
      if (!changePending) BL_LOG(LOG_INFO, "Scheduled change postponed: the user is busy");
      changePending = true;
      skipLogged = false;
      break;
    case backlume::TickAction::kChange:
      if (changePending) BL_LOG(LOG_INFO, "Making the postponed scheduled change");
      changePending = false;
      skipLogged = false;
      scheduledChange();
      break;
    case backlume::TickAction::kNothing:
      if (quiet.onBatterySaver && !skipLogged) {
        BL_LOG(LOG_INFO, "Scheduled change skipped: battery saver is on");
        skipLogged = true;
      }
      changePending = false;
      break;
  }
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
  if (!plan.run) {
    // Timed changes switched off: nothing is left waiting for their return.
    changePending = false;
    return;
  }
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

void SetQuietProbesForTesting(bool (*busy)(), bool (*batterySaver)()) {
  userBusy = busy ? busy : &RealUserBusy;
  batterySaverOn = batterySaver ? batterySaver : &RealBatterySaverOn;
}

bool ScheduledChangePending() { return changePending; }

bool UserBusyNow() { return RealUserBusy(); }
