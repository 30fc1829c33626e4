#pragma once
#include <windows.h>
// One instance per user: the named mutex "Quorvex Software Backlume".
// Returns false with g_instanceMutex owned by this process (or null when the
// mutex could not be created); true when another instance holds it for 15 s.
bool IsAnotherInstanceRunning();
extern HANDLE g_instanceMutex;  // released by Shutdown, closed at exit
