#pragma once
#include <windows.h>
// Called once by start-up, right after the settings load. After a run that
// ended abnormally (CrashFlag or CriticalError left set) it offers to send
// that run's log with the user's comments, then arms CrashFlag for this
// start-up. Must run before the new log is opened, which replaces the old one.
void CheckPreviousRun(HINSTANCE instance);
