#pragma once
// Process-wide facts and objects built by start-up (WinMain) and valid for
// the whole run. All are used on the user-interface thread only.
#include <windows.h>

#include <string>

class AppSettings;
class ImageList;
class ImageWorker;
class NetClient;

extern HINSTANCE g_instance;
extern HWND g_trayWindow;             // TrayWindow; null until created
extern std::string programPath;        // full path of Backlume.exe
extern std::string programFolder;      // ends in a backslash
extern std::string helpPath;           // programFolder + "BK_HELP.HLP"
extern std::string dataFolder;         // ...\AppData\Roaming\Quorvex\Backlume\ (ends in a backslash)
extern std::string playlistPath;       // dataFolder + <logon name>.PLS
extern std::string wallpaperBitmapPath;  // dataFolder + <logon name>_bkpaper.bmp
extern bool configAtStartup;
extern bool isWin2kOrLater;
extern bool oldFileDialogs;
using SetLayeredWindowAttributesProc = BOOL(WINAPI*)(HWND, COLORREF, BYTE, DWORD);
extern SetLayeredWindowAttributesProc pSetLayeredWindowAttributes;  // null without layered windows
extern bool configOpen;  // at most one configuration dialog
extern bool aboutOpen;   // at most one About box
// Set by Shutdown. A log-off arrives as a sent message inside whatever the
// user-interface thread is waiting in (a message box, a dialog, a broadcast
// of SystemParametersInfo, a COM call), so code that resumes after such a
// wait checks this and stops instead of starting new work. Nothing is freed
// before WinMain ends, so the code up the stack can still unwind safely.
extern bool programEnding;

// The two long-lived image lists (null until start-up creates them).
extern ImageList* g_stagingList;
extern ImageList* g_workingList;
// The network client of the request in progress, or null.
extern NetClient* g_netClient;

constexpr const char* kAppName = "Quorvex Software Backlume";  // class, title, mutex
constexpr const char* kVersionText = "1.07";
constexpr const char* kMakerWebSite = "http://www.quorvex.example/";
constexpr const char* kMakerServerHost = "www.quorvex.example";

// Private messages of TrayWindow.
constexpr UINT WM_TRAYNOTIFY = WM_USER + 1;    // 1025
constexpr UINT WM_SHOWCONFIG = WM_USER + 2;    // 1026
constexpr UINT WM_IMAGELOADED = WM_USER + 3;   // 1027
constexpr UINT WM_IMAGESAVED = WM_USER + 4;    // 1028
constexpr UINT WM_IMAGERESIZED = WM_USER + 5;  // 1029
constexpr UINT WM_SHUTDOWNAPP = WM_USER + 6;   // 1030
// The folder watcher's scan of one folder (lParam: FolderScan, the receiver deletes it).
constexpr UINT WM_FOLDERSCANNED = WM_USER + 40;
// The watched folders changed (the selection dialog closed): read them again and rescan.
constexpr UINT WM_WATCHEDFOLDERSCHANGED = WM_USER + 41;

constexpr UINT_PTR CHANGE_TIMER_ID = 567;
constexpr UINT_PTR FADE_TIMER_ID = 123;
