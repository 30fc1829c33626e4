#pragma once
// The one entry point of every wallpaper change, and the completion steps of
// the worker route that TrayWindow runs on the worker's messages.
#include <windows.h>

#include <string>

class ImageData;

// path empty = no path: the selection step of the working list picks the image.
void ChangeWallpaper(bool scheduled, bool forward, const std::string& path = std::string());
void OnImageLoaded();    // WM_IMAGELOADED (1027)
void OnImageResized();   // WM_IMAGERESIZED (1029)
void OnImageSaved();     // WM_IMAGESAVED (1028)

// The largest size with the image's proportions that fits the primary screen.
void FitToScreen(const ImageData& data, int& width, int& height);
// "WallpaperStyle" and "TileWallpaper" from PaperOrient, and the desktop
// background colour from g_settings->backgroundColor.
void WriteDesktopValues();
// "Background" under Control Panel\Colors as "R G B".
void WriteBackgroundColour(COLORREF colour);

// Consecutive failed loads; the image selection dialog resets it to 0.
extern int failedLoadsInARow;
// 0 while a worker-route change is in flight.
extern bool changeReady;
// Direction of the latest ChangeWallpaper request.
extern bool lastForward;

// Test seams. The desktop keys are relative to HKEY_CURRENT_USER; empty
// restores "Control Panel\Desktop" and "Control Panel\Colors".
void SetDesktopKeysForTesting(const std::string& desktopKey, const std::string& colorsKey);
// Replaces the save-failure message box (which is system-modal).
using WallpaperMessageBoxFn = int (*)(HWND owner, const std::string& text, const std::string& caption, UINT flags);
void SetWallpaperMessageBoxForTesting(WallpaperMessageBoxFn fn);
// Wine's SystemParametersInfo never refuses a wallpaper; tests of a refusal
// put their own in its place (null restores the real one).
using SystemParametersInfoFn = BOOL(WINAPI*)(UINT action, UINT param, PVOID value, UINT flags);
void SetSystemParametersInfoForTesting(SystemParametersInfoFn fn);
