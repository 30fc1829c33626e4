#pragma once
#include <windows.h>
// Called once by start-up, right after the settings load: after a run that ended abnormally (CrashFlag or
// CriticalError left set), offers to send that run's log with the user's
// comments, then arms CrashFlag for this start-up. Needs g_settings loaded
// and must run before the new log is opened, which would replace the old one.
void CheckPreviousRun(HINSTANCE instance);
