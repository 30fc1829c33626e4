// Temporary: subsystems that have not landed yet. Each definition goes away
// as its subsystem arrives.
#include <windows.h>

#include <string>

#include "StartupHooks.h"
#include "app/Schedule.h"
#include "diag/ErrorReport.h"
#include "render/Wallpaper.h"
#include "ui/Dialogs.h"
#include "settings/AppSettings.h"

void StopImageWorkerForShutdown() {}

void PrepareFileDialogs() {}
void RunSplashScreen(HWND) {}
void RunConfigDialog(HWND) { extern bool configOpen; configOpen = false; }
void RunAboutBox(HWND) {}
void ShowHelp(HWND, unsigned) {}
void ChangeWallpaper(bool, bool, const std::string&) {}
void OnImageLoaded() {}
void OnImageResized() {}
void OnImageSaved() {}
int failedLoadsInARow = 0;
void ArmChangeTimer() {}
void OnChangeTimerTick() {}
