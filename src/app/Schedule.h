#pragma once
// The change schedule: timer CHANGE_TIMER_ID (567) of TrayWindow.
#include <cstdint>

// (Re)starts the timer from g_settings: start-up after its own change, the
// configuration dialog after new settings, and the schedule to re-align.
void ArmChangeTimer();
// TrayWindow's WM_TIMER handling for CHANGE_TIMER_ID.
void OnChangeTimerTick();

// For tests: the period the timer was last set to (0 = no timer) and
// whether it is the final one.
struct ChangeTimerState {
  uint32_t delayMs;
  bool periodic;
};
ChangeTimerState CurrentChangeTimer();
// Replaces ChangeWallpaper(scheduled, forward) as the action of a due tick.
void SetScheduledChangeForTesting(void (*change)());
// Replaces the busy and battery-saver probes (null restores the real ones).
void SetQuietProbesForTesting(bool (*busy)(), bool (*batterySaver)());
// A scheduled change waits for the user to be idle.
bool ScheduledChangePending();
// The real busy probe: notification state, then a full-screen foreground window.
bool UserBusyNow();
