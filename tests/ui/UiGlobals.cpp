// The process-wide facts WinMain defines in the program, for the test and
// showcase executables, which have no WinMain of theirs.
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
bool isWin2kOrLater = true;
bool oldFileDialogs = false;
SetLayeredWindowAttributesProc pSetLayeredWindowAttributes = nullptr;
bool configOpen = false;
bool aboutOpen = false;
ImageList* g_stagingList = nullptr;
ImageList* g_workingList = nullptr;
NetClient* g_netClient = nullptr;

// TrayWindow's log-off path calls it; nothing here logs off.
void Shutdown() {}

