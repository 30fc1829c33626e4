#include "app/Shutdown.h"

#include <windows.h>

#include "app/AppGlobals.h"
#include "app/Instance.h"
#include "app/TrayRules.h"
#include "app/WatchedFolders.h"
#include "diag/Logger.h"
#include "net/HttpPosts.h"
#include "render/ImageWorker.h"
#include "settings/AppSettings.h"
#include "ui/Dialogs.h"

void WriteCrashFlag(int value) {
  if (g_settings) {
    g_settings->SetCrashFlag(value);
  } else {
    AppSettings(kSettingsKeyPath).SetCrashFlag(value);
  }
}

void Shutdown() {
  programEnding = true;
  StopImageWorker();
  StopImagePreviews();  // a log-off can come while the image selection dialog decodes a preview
  StopFolderWatching();
  // The update check's client is g_netClient: stopping the check closes and
  // deletes it together with its time-out timer.
  StopUpdateCheck();
  if (g_trayWindow) {
    UnregisterHotKey(g_trayWindow, kHotkeyNext);
    UnregisterHotKey(g_trayWindow, kHotkeyPrevious);
  }
  WriteCrashFlag(0);
  BL_LOG(LOG_INFO, "Unsetting crash flag");
  if (g_trayWindow) KillTimer(g_trayWindow, CHANGE_TIMER_ID);
  BL_LOG(LOG_INFO, "Releasing semaphore");
  if (g_instanceMutex) ReleaseMutex(g_instanceMutex);
}
