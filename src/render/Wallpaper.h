#pragma once
// The one entry point of every wallpaper change, and the completion steps of
// the worker route that TrayWindow runs on the worker's messages.
#include <windows.h>

#include <string>

#include "render/Composition.h"

class ImageData;

// path empty = no path: the selection step of the working list picks the image.
void ChangeWallpaper(bool scheduled, bool forward, const std::string& path = std::string());
void OnImageLoaded();    // WM_IMAGELOADED (1027)
void OnImageResized();   // WM_IMAGERESIZED (1029)
void OnImageSaved();     // WM_IMAGESAVED (1028)

// Shows the pictures on screen again, without advancing the list, when the
// monitor layout differs from the one they were composed for (or always,
// with force: the placement or the monitor mode changed). Waits for a
// change in flight to end first.
void ReapplyWallpaper(bool force);

// The monitors as the system reports them now, in physical pixels; the
// primary screen alone when the enumeration fails.
MonitorLayout EnumerateMonitors();

// The largest size with the image's proportions that fits the primary screen.
void FitToScreen(const ImageData& data, int& width, int& height);
// "WallpaperStyle" and "TileWallpaper" from PaperOrient, and the desktop
// background colour from g_settings->backgroundColor.
void WriteDesktopValues();
// "Background" under Control Panel\Colors as "R G B".
void WriteBackgroundColour(COLORREF colour);

// The picture the desktop shows now (the first, when several monitors show
// several; empty until a change of this run showed one), and whom to tell
// when that is set: the tray's tooltip and menu.
std::string ShownPicture();
void SetShownPictureListener(void (*listener)());
// Forgets what the desktop shows, as at start-up (tests).
void ForgetShownPicturesForTesting();

// Consecutive failed loads; the image selection dialog resets it to 0.
extern int failedLoadsInARow;
// 0 while a worker-route change is in flight.
extern bool changeReady;
// Direction of the latest ChangeWallpaper request.
extern bool lastForward;

// Test seams. The desktop keys are relative to HKEY_CURRENT_USER; empty
// restores "Control Panel\Desktop" and "Control Panel\Colors".
void SetDesktopKeysForTesting(const std::string& desktopKey, const std::string& colorsKey);
// A layout EnumerateMonitors reports instead of the system's; null restores it.
void SetMonitorsForTesting(const MonitorLayout* layout);
// Replaces the save-failure message box (which is system-modal).
using WallpaperMessageBoxFn = int (*)(HWND owner, const std::string& text, const std::string& caption, UINT flags);
void SetWallpaperMessageBoxForTesting(WallpaperMessageBoxFn fn);
// Wine's SystemParametersInfo never refuses a wallpaper; tests of a refusal
// put their own in its place (null restores the real one).
using SystemParametersInfoFn = BOOL(WINAPI*)(UINT action, UINT param, PVOID value, UINT flags);
void SetSystemParametersInfoForTesting(SystemParametersInfoFn fn);
