// The process-wide facts that WinMain defines in the program; the render
// tests set them up themselves.
#include "app/AppGlobals.h"

HWND g_trayWindow = nullptr;
std::string playlistPath;
std::string wallpaperBitmapPath;
ImageList* g_workingList = nullptr;
