// Definitions of the process-wide facts declared in AppGlobals.h. Start-up
// fills them; in test executables the tests set what they need.
#include "app/AppGlobals.h"

HINSTANCE g_instance = nullptr;
HWND g_trayWindow = nullptr;
std::string programPath;
std::string programFolder;
std::string helpPath;
std::string dataFolder;
std::string playlistPath;
std::string wallpaperBitmapPath;
bool configAtStartup = false;
bool isWin2kOrLater = false;
bool oldFileDialogs = false;
SetLayeredWindowAttributesProc pSetLayeredWindowAttributes = nullptr;
bool configOpen = false;
bool aboutOpen = false;
bool programEnding = false;
ImageList* g_stagingList = nullptr;
ImageList* g_workingList = nullptr;
NetClient* g_netClient = nullptr;
