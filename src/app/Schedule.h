#pragma once
// The change schedule: timer CHANGE_TIMER_ID (567) of TrayWindow.
void ArmChangeTimer();
// TrayWindow's WM_TIMER handling for CHANGE_TIMER_ID.
void OnChangeTimerTick();
