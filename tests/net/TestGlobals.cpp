// The process-wide values the tested code reads, which Backlume.exe defines
// in its own start-up code.
#include <string>

#include "app/AppGlobals.h"

std::string dataFolder;
NetClient* g_netClient = nullptr;
