#include "render/Wallpaper.h"

// IActiveDesktop is declared by shlobj.h only after wininet.h.
#include <wininet.h>
#include <shlobj.h>

#include <cstdio>
#include <ctime>

#include "app/AppGlobals.h"
#include "base/FileUtil.h"
#include "base/Utf.h"
#include "base/WinOwners.h"
#include "diag/Logger.h"
#include "imagelist/ImageList.h"
#include "imagelist/Playlist.h"
#include "render/ImageWorker.h"
#include "render/WallpaperRules.h"
#include "render/codecs/Codecs.h"
#include "settings/AppSettings.h"

int failedLoadsInARow = 0;
bool changeReady = true;
bool lastForward = true;

namespace {

constexpr int kResizeFilter = 2;
constexpr int kHoldTries = 100;

std::string desktopKey = "Control Panel\\Desktop";
std::string colorsKey = "Control Panel\\Colors";

int DefaultMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT flags) {
  return MessageBoxW(owner, ToWide(text).c_str(), ToWide(caption).c_str(), flags);
}
WallpaperMessageBoxFn messageBox = &DefaultMessageBox;
SystemParametersInfoFn systemParametersInfo = &SystemParametersInfoW;

// The worker copies it, but a change's path must outlive the request anyway
// for the log and the retry logic; keep the one in flight here.
std::string pathInFlight;
// The change in flight shows a picture the user picked: a failure is told to
// the user instead of moving on through the list.
bool explicitInFlight = false;

// A chain of failures (a list of missing or unreadable files) logs its first
// few entries one by one and the rest as one line when it ends, so that a
// list of a hundred thousand missing files cannot fill the disk with its log.
constexpr int kChainLinesLogged = 5;

void LogChainFailure(const std::string& what) {
  if (failedLoadsInARow <= kChainLinesLogged) BL_LOG(LOG_INFO, what);
}

void LogChainEnd() {
  if (failedLoadsInARow > kChainLinesLogged)
    BL_LOG(LOG_INFO, std::to_string(failedLoadsInARow) + " pictures in a row could not be loaded (" +
                         std::to_string(failedLoadsInARow - kChainLinesLogged) + " not listed above)");
}

void WriteDesktopString(const std::string& key, const char* name, const std::string& text) {
  UniqueRegKey k;
  LONG opened =
      RegCreateKeyExW(HKEY_CURRENT_USER, ToWide(key).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, k.Put(), nullptr);
  if (opened != ERROR_SUCCESS) {
    BL_LOG(LOG_INFO, "RegCreateKeyEx(" + key + ") failed: error " + std::to_string(opened));
    return;
  }
  std::wstring data = ToWide(text);
  LONG status = RegSetValueExW(k.Get(), ToWide(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                               static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
  if (status != ERROR_SUCCESS)
    BL_LOG(LOG_INFO, std::string("RegSetValueEx(") + name + ") failed: error " + std::to_string(status));
}

// True when Windows took the file as the wallpaper.
bool SetDeskWallpaper(const std::string& path) {
  std::wstring wpath = ToWide(path);
  if (systemParametersInfo(SPI_SETDESKWALLPAPER, 0, const_cast<wchar_t*>(wpath.c_str()),
                           SPIF_UPDATEINIFILE | SPIF_SENDWININICHANGE))
    return true;
  BL_LOG(LOG_INFO, "SystemParametersInfo(SPI_SETDESKWALLPAPER) failed: error " + std::to_string(GetLastError()) +
                       " for " + path);
  return false;
}

void EndChange() {
  g_imageWorker.DiscardImage();  // whatever the change left: nothing uses it any more
  changeReady = true;
  g_settings->SetCrashFlag(0);
}

// A message about a change goes to the window the user is working in when it
// is one of ours (the image dialog after "Set as Wallpaper"), else to the
// tray window.
HWND OwnerForMessages() {
  HWND foreground = GetForegroundWindow();
  if (foreground && GetWindowThreadProcessId(foreground, nullptr) == GetCurrentThreadId()) return foreground;
  return g_trayWindow;
}

bool StartWallpaperSave() {
  SaveOptions options;
  options.background = g_settings->backgroundColor;
  return g_imageWorker.StartSave(wallpaperBitmapPath, "bmp", g_trayWindow, WM_IMAGESAVED, &options);
}

// Hands the file to the shell unchanged. False when nothing could be shown.
bool ApplyDirect(const std::string& path) {
  ComInit com;
  ComPtr<IActiveDesktop> desktop;
  HRESULT hr = CoCreateInstance(CLSID_ActiveDesktop, nullptr, CLSCTX_INPROC_SERVER, IID_IActiveDesktop,
                                desktop.PutVoid());
  if (SUCCEEDED(hr) && desktop) {
    std::wstring wpath = ToWide(path);
    HRESULT set = desktop->SetWallpaper(wpath.c_str(), 0);
    WALLPAPEROPT opt{};
    opt.dwSize = sizeof opt;
    opt.dwStyle = DesktopStyleFor(g_settings->PaperOrient).activeDesktopStyle;
    desktop->SetWallpaperOptions(&opt, 0);
    HRESULT applied = desktop->ApplyChanges(AD_APPLY_ALL);
    if (SUCCEEDED(set) && SUCCEEDED(applied)) {
      BL_LOG(LOG_INFO, "Wallpaper set through Active Desktop: " + path);
      return true;
    }
    // Some shells create the object but cannot apply it; a bitmap can
    // still go the classic way below.
    char text[96];
    std::snprintf(text, sizeof text, "Active Desktop failed (0x%08lX, 0x%08lX)", static_cast<unsigned long>(set),
                  static_cast<unsigned long>(applied));
    BL_LOG(LOG_INFO, text);
  }
  if (!IsBitmapFile(path)) {
    BL_LOG(LOG_INFO, "Cannot show " + path + " without Active Desktop");
    return false;
  }
  WriteDesktopValues();
  if (!SetDeskWallpaper(path)) return false;
  BL_LOG(LOG_INFO, "Wallpaper set: " + path);
  return true;
}

}  // namespace

void SetDesktopKeysForTesting(const std::string& desktop, const std::string& colors) {
  desktopKey = desktop.empty() ? "Control Panel\\Desktop" : desktop;
  colorsKey = colors.empty() ? "Control Panel\\Colors" : colors;
}

void SetWallpaperMessageBoxForTesting(WallpaperMessageBoxFn fn) { messageBox = fn ? fn : &DefaultMessageBox; }

void SetSystemParametersInfoForTesting(SystemParametersInfoFn fn) {
  systemParametersInfo = fn ? fn : &SystemParametersInfoW;
}

void WriteBackgroundColour(COLORREF colour) { WriteDesktopString(colorsKey, "Background", BackgroundColourText(colour)); }

void WriteDesktopValues() {
  const DesktopStyle style = DesktopStyleFor(g_settings->PaperOrient);
  WriteDesktopString(desktopKey, "WallpaperStyle", style.wallpaperStyle);
  const COLORREF wanted = g_settings->backgroundColor;
  if (GetSysColor(COLOR_BACKGROUND) != wanted) {
    const INT element = COLOR_BACKGROUND;
    SetSysColors(1, &element, &wanted);
    WriteBackgroundColour(wanted);
  }
  WriteDesktopString(desktopKey, "TileWallpaper", style.tileWallpaper);
}

void FitToScreen(const ImageData& data, int& width, int& height) {
  backlume::FitResult fit = backlume::FitSize(data.GetWidth(), data.GetHeight(), GetSystemMetrics(SM_CXSCREEN),
                                              GetSystemMetrics(SM_CYSCREEN));
  width = fit.width;
  height = fit.height;
}

void ChangeWallpaper(bool scheduled, bool forward, const std::string& explicitPath) {
  // After a log-off has shut the program down, a retry or a late request
  // would start the worker that Shutdown has just stopped.
  if (programEnding) return;
  lastForward = forward;
  // A change in flight keeps the crash flag set until it ends; this request
  // is dropped.
  if (!changeReady) return;
  g_settings->SetCrashFlag(1);
  const int count = g_workingList ? g_workingList->Count() : 0;
  // The first attempt of a change stores the whole record, as it always has;
  // the retries of a chain of failures store only where the list stands.
  const bool firstAttempt = failedLoadsInARow == 0;
  const auto savePosition = [firstAttempt] {
    if (firstAttempt)
      g_settings->SaveToRegistry();
    else
      g_settings->SavePlayPosition();
  };

  std::string path = explicitPath;
  if (path.empty()) {
    for (bool moved = false;; moved = true) {
      // The count of failed loads ends a chain of retries through the list.
      // A picture the user picked in the image dialog is shown whatever the
      // list holds: it may still be empty there, before the dialog's OK.
      if (failedLoadsInARow >= count) {
        LogChainEnd();
        if (moved) savePosition();
        g_settings->SetCrashFlag(0);
        return;
      }
      std::optional<std::string> next =
          SelectNextImage(*g_workingList, forward, playlistPath, g_settings->IndexOfLastImage, g_settings->LastSeed,
                          g_settings->ShuffleImagelist);
      if (!next || next->empty()) {
        g_settings->SetCrashFlag(0);
        return;
      }
      // A file that is not there fails here, without a worker thread: a list
      // of missing files is walked in one go. Addresses (a web page for the
      // shell) are left to the shell.
      if (next->find("://") != std::string::npos || PathExists(*next)) {
        path = *next;
        break;
      }
      ++failedLoadsInARow;
      LogChainFailure("Missing " + *next);
    }
  }

  bool inFlight = false, applied = false;
  if (ChooseRoute(IsImageFile(path), IsBitmapFile(path), g_settings->PaperOrient) == WallpaperRoute::kWorker) {
    changeReady = false;
    pathInFlight = path;
    explicitInFlight = !explicitPath.empty();
    if (failedLoadsInARow < kChainLinesLogged) BL_LOG(LOG_INFO, "Loading " + path);
    if (g_imageWorker.StartLoad(pathInFlight, g_trayWindow, WM_IMAGELOADED)) {
      inFlight = true;
    } else {
      // A refused start would otherwise leave changeReady at 0 and block
      // every later change of this run.
      BL_LOG(LOG_INFO, "Image worker busy; change dropped");
      changeReady = true;
    }
  } else if (ApplyDirect(path)) {
    if (programEnding) return;  // ApplyDirect waits in COM and in a broadcast
    applied = true;
    if (failedLoadsInARow > 0) {
      LogChainEnd();
      failedLoadsInARow = 0;
    }
  } else {
    if (programEnding) return;
    if (explicitPath.empty()) ++failedLoadsInARow;
  }

  if (scheduled && (inFlight || applied)) g_settings->LastRegularChange = static_cast<uint32_t>(std::time(nullptr));
  savePosition();
  // The crash flag stays set while the worker decodes, resizes and saves:
  // those are the risky steps, and EndChange clears it when they are over.
  if (!inFlight) g_settings->SetCrashFlag(0);
}

void OnImageLoaded() {
  if (programEnding) return;
  if (g_imageWorker.Failed()) {
    changeReady = true;
    if (explicitInFlight) {
      // The user picked this picture: say so rather than showing the next
      // one of the list in its place.
      BL_LOG(LOG_INFO, "Could not load " + pathInFlight + ": " + g_imageWorker.LoadError());
      g_settings->SetCrashFlag(0);
      std::string text = "Backlume could not read this picture:\n\n" + pathInFlight +
                         "\n\nThe file may be damaged, or in a format that this computer has no decoder for.";
      messageBox(OwnerForMessages(), text, "Backlume Error", MB_OK | MB_ICONEXCLAMATION);
      return;
    }
    ++failedLoadsInARow;
    LogChainFailure("Could not load " + pathInFlight + ": " + g_imageWorker.LoadError());
    ChangeWallpaper(false, lastForward);
    return;
  }
  LogChainEnd();
  failedLoadsInARow = 0;
  bool held = g_imageWorker.TryHold();
  for (int sleeps = 0; !held && sleeps < kHoldTries; ++sleeps) {
    Sleep(100);
    held = g_imageWorker.TryHold();
  }
  ImageObject* image = g_imageWorker.HeldImage();
  if (!image) {
    g_imageWorker.Release();
    EndChange();
    return;
  }
  const ImageData& data = *image->GetObjectDataPtr();
  bool started;
  if (NeedsResize(g_settings->PaperOrient, data.GetImageSize())) {
    int width = 0, height = 0;
    FitToScreen(data, width, height);
    g_imageWorker.Release();
    started = g_imageWorker.StartResize(width, height, kResizeFilter, g_trayWindow, WM_IMAGERESIZED);
  } else {
    g_imageWorker.Release();
    started = StartWallpaperSave();
  }
  if (!started) EndChange();
}

void OnImageResized() {
  if (programEnding) return;
  if (g_imageWorker.Failed()) {
    BL_LOG(LOG_INFO, "Could not resize " + pathInFlight);
    EndChange();
    return;
  }
  if (!StartWallpaperSave()) EndChange();
}

void OnImageSaved() {
  if (programEnding) return;
  const bool saved = !g_imageWorker.Failed();
  if (!saved) {
    BL_LOG(LOG_CRITICAL, "Couldn't save wallpaper image! Probably out of disk space.");
    g_settings->SetCriticalError(1);
    messageBox(g_trayWindow, "Backlume could not save the wallpaper image!\n\nYou may be out of disk space.",
               "Backlume Error", MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
    // The box waits for the user; a log-off may have ended the program
    // meanwhile, and then nothing more is handed to Windows.
    if (programEnding) return;
  }
  // The bitmap is replaced only when complete, so after a failure this hands
  // the previous wallpaper over again.
  WriteDesktopValues();
  const bool shown = SetDeskWallpaper(wallpaperBitmapPath);
  g_imageWorker.DiscardImage();
  if (programEnding) return;
  if (saved && shown) {
    BL_LOG(LOG_INFO, "Wallpaper set: " + pathInFlight);
  } else if (saved && !explicitInFlight) {
    // Windows refused the new bitmap: the change failed like a load that
    // failed, without moving on through the list.
    ++failedLoadsInARow;
  }
  EndChange();
}
