// Entry point, start-up and shutdown of Backlume.
#include <windows.h>

#include <cstdio>
#include <ctime>
#include <memory>

#include "app/AppGlobals.h"
#include "app/DataFolder.h"
#include "app/Instance.h"
#include "app/Schedule.h"
#include "app/Shutdown.h"
#include "app/StartupRules.h"
#include "app/TrayWindow.h"
#include "app/WatchedFolders.h"
#include "base/FileUtil.h"
#include "base/Utf.h"
#include "base/WinOwners.h"
#include "diag/ErrorReport.h"
#include "diag/Logger.h"
#include "imagelist/ImageExtensions.h"
#include "imagelist/ImageList.h"
#include "net/HttpPosts.h"
#include "render/ImageObject.h"
#include "render/ImageWorker.h"
#include "render/Wallpaper.h"
#include "render/codecs/Codecs.h"
#include "settings/AppSettings.h"
#include "ui/Dialogs.h"

namespace {

UniqueModule g_user32;             // keeps SetLayeredWindowAttributes loaded

void FindProgramPaths() {
  std::wstring buffer(1024, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.resize(buffer.size() * 2);  // long paths: the fixed buffer would truncate
  }
  programPath = ToUtf8(buffer);
  programFolder = FolderOfPath(programPath);
  helpPath = programFolder + "BK_HELP.HLP";
}

// The migration runs before the log is open; a failure is kept for it.
std::string failedBitmapMove;

void MigrateOldBitmap(const std::string& bitmapName) {
  if (CanOpenForReading(wallpaperBitmapPath)) return;
  std::string old = programFolder + bitmapName;
  if (!PathExists(old)) return;
  if (!MoveFileExW(ToWide(old).c_str(), ToWide(wallpaperBitmapPath).c_str(),
                   MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH))
    failedBitmapMove = "MoveFileEx(" + old + ") failed: error " + std::to_string(GetLastError());
}

void FindSystemFacts() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof(info);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  GetVersionExW(&info);
#pragma GCC diagnostic pop
  if (info.dwPlatformId == VER_PLATFORM_WIN32_NT && info.dwMajorVersion > 4) {
    isWin2kOrLater = true;
    g_user32.Reset(LoadLibraryW(L"user32"));
    if (g_user32)
      pSetLayeredWindowAttributes = reinterpret_cast<SetLayeredWindowAttributesProc>(
          reinterpret_cast<void*>(GetProcAddress(g_user32.Get(), "SetLayeredWindowAttributes")));
    BL_LOG(LOG_INFO, "OS is Win2k/XP");
  } else {
    isWin2kOrLater = false;
    oldFileDialogs = info.dwMinorVersion == 0;
    BL_LOG(LOG_INFO, "OS is not Win2k/XP");
  }
}

void LogSettings() {
  const AppSettings& s = *g_settings;
  char text[1024];
  std::snprintf(text, sizeof text,
                "changeAtTime: %d\nchangeWhen: %d\nchangeAtStartup: %d\npaperOrient: %d\nlastRegularChange: %u\n"
                "appStartTime: %u\nrunAtStartup: %d\nshowSplashScreen: %d\nShufflePictures: %d\n"
                "showThumbnails: %d\nindexOfLastImage: %d\n",
                s.ChangeAtTime ? 1 : 0, s.ChangeWhen, s.ChangeAtStartup ? 1 : 0, ToStored(s.PaperOrient),
                static_cast<unsigned>(s.LastRegularChange), static_cast<unsigned>(s.appStartTime),
                s.RunAtStartup ? 1 : 0, s.ShowSplashScreen ? 1 : 0, s.ShuffleImagelist, s.ShowThumbnails,
                s.IndexOfLastImage);
  BL_LOG(LOG_INFO, text);
}

// Start-up steps 18 to 20: the staging and working lists (a missing or
// empty playlist is built from the pictures folder; one that cannot be read
// is left alone and the run starts without images), the working list
// shuffled by the stored seed.
void PrepareStartupImageLists() {
  g_stagingList = new ImageList();
  g_workingList = new ImageList();
  PrepareImageLists(*g_stagingList, *g_workingList, playlistPath, g_settings->ShuffleImagelist, g_settings->LastSeed,
                    [](const std::string& line) { BL_LOG(LOG_INFO, line); });
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  g_instance = instance;
  switch (ParseStartMode(ToUtf8(GetCommandLineW()))) {
    case StartMode::ConfigAtStartup:
      configAtStartup = true;
      break;
    case StartMode::Uninstall:
      return RunUninstallMode();
    case StartMode::InitialSecurity:
      return RunInitialSecurityMode();
    case StartMode::Normal:
      break;
  }

  FindProgramPaths();
  std::string appData;
  dataFolder = BuildDataFolder(&appData);
  PrepareDataFolder(appData, dataFolder);
  std::string logon = LogonName();
  std::string playlistName = PlaylistFileName(logon);
  std::string bitmapName = WallpaperBitmapFileName(logon);
  playlistPath = dataFolder + playlistName;
  wallpaperBitmapPath = dataFolder + bitmapName;
  MigrateOldPlaylist(playlistPath, programFolder);
  MigrateOldBitmap(bitmapName);

  if (IsAnotherInstanceRunning()) {
    HWND running = FindWindowW(ToWide(kAppName).c_str(), ToWide(kAppName).c_str());
    if (running) PostMessageW(running, WM_SHOWCONFIG, 0, 0);
    return 0;
  }

  g_settings = new AppSettings();
  g_settings->LoadFromRegistry();
  CheckPreviousRun(instance);
  g_settings->SetCrashFlag(1);

  if (g_settings->DebugLog) {
    TheLogger = new Logger(dataFolder + "qvx_bk_log.txt");
    BL_LOG(LOG_INFO, "Backlume started.");
    BL_LOG(LOG_INFO, std::string("Version: ") + kVersionText);
  }
  FindSystemFacts();
  BL_LOG(LOG_INFO, "Path: " + programPath);
  if (!failedBitmapMove.empty()) BL_LOG(LOG_INFO, failedBitmapMove);
  LogSettings();
  // Only now, as the one instance: a second start must not take the files
  // the running one is writing.
  if (const int removed = RemoveLeftoverTempFiles(dataFolder, {playlistName, bitmapName}))
    BL_LOG(LOG_INFO, "Removed " + std::to_string(removed) + " temporary files left by an earlier run");
  // The picture types are what this system's decoders claim, plus ours.
  std::vector<std::string> decoderExtensions;
  std::string decoderError;
  if (InstalledDecoderExtensions(decoderExtensions, &decoderError)) SetDecoderExtensions(decoderExtensions);
  else BL_LOG(LOG_INFO, "Cannot list the picture decoders: " + decoderError);
  BL_LOG(LOG_INFO, "Picture types: " + ImageExtensionText());

  if (!CreateTrayWindow(instance)) return 0;
  // Decoding and resizing may split across a helper thread. It runs at the
  // priority of the thread it helps: idle for the image worker, so the
  // desktop is not slowed down; normal for the dialogs' thumbnails, which
  // would otherwise wait on an idle thread whenever the machine is busy.
  backlume::SetImageThreading(
      0, [] { return static_cast<intptr_t>(GetThreadPriority(GetCurrentThread())); },
      [](intptr_t priority) { SetThreadPriority(GetCurrentThread(), static_cast<int>(priority)); });
  // From here on start-up can be interrupted: a log-off arrives as a sent
  // message whenever this thread waits (the splash screen's own loop, COM,
  // shell calls), and the tray window then shuts down at once. Start-up must
  // stop there rather than start what Shutdown has just stopped.
  const auto shutDown = [] { return programEnding; };
  if (!shutDown()) PrepareFileDialogs();
  if (!shutDown() && !configAtStartup && g_settings->ShowSplashScreen) RunSplashScreen(g_trayWindow);

  if (!shutDown()) PrepareStartupImageLists();
  if (!shutDown()) StartFolderWatching();
  if (!shutDown() && g_settings->ChangeAtStartup) ChangeWallpaper(false, true);
  if (!shutDown()) {
    g_settings->appStartTime = static_cast<uint32_t>(std::time(nullptr));
    ArmChangeTimer();
  }
  if (!shutDown() && configAtStartup) {
    BL_LOG(LOG_INFO, "Running Config at startup");
    configOpen = true;
    RunConfigDialog(g_trayWindow);
  }

  BL_LOG(LOG_INFO, "Beginning event loop");
  // A start-up change still in the worker's hands clears the flag when it
  // ends.
  if (changeReady) WriteCrashFlag(0);
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  BL_LOG(LOG_INFO, "Exited event loop");
  WriteCrashFlag(1);
  Shutdown();
  delete g_settings;
  g_settings = nullptr;
  BL_LOG(LOG_INFO, "Successfully exiting WinMain()");
  delete TheLogger;
  TheLogger = nullptr;
  delete g_workingList;
  g_workingList = nullptr;
  delete g_stagingList;
  g_stagingList = nullptr;
  if (g_instanceMutex) CloseHandle(g_instanceMutex);
  return static_cast<int>(msg.wParam);
}
