#pragma once
#include <windows.h>
// Start-up steps 9 and 10: reports about the previous run's abnormal end.
void CheckPreviousRun(HINSTANCE instance);
