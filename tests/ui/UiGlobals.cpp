// What WinMain provides in the program, for the test and showcase
// executables, which have no WinMain of their own.
#include "app/AppGlobals.h"

namespace {
// The dialogs fade only where layered windows exist, as on every supported
// system; start-up finds this out in the program.
const bool kLayered = (isWin2kOrLater = true);
}  // namespace
