#include "render/Wallpaper.h"

// IActiveDesktop is declared by shlobj.h only after wininet.h.
#include <wininet.h>
#include <shlobj.h>

#include <cstdio>
#include <ctime>

#include "app/AppGlobals.h"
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

// The worker copies it, but a change's path must outlive the request anyway
// for the log and the retry logic; keep the one in flight here.
std::string pathInFlight;

void WriteDesktopString(const std::string& key, const char* name, const std::string& text) {
  UniqueRegKey k;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, ToWide(key).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, k.Put(), nullptr) !=
      ERROR_SUCCESS)
    return;
  std::wstring data = ToWide(text);
  RegSetValueExW(k.Get(), ToWide(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                 static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
}

void SetDeskWallpaper(const std::string& path) {
  std::wstring wpath = ToWide(path);
  SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, const_cast<wchar_t*>(wpath.c_str()),
                        SPIF_UPDATEINIFILE | SPIF_SENDWININICHANGE);
}

void EndChange() {
  changeReady = true;
  g_settings->SetCrashFlag(0);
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
  SetDeskWallpaper(path);
  BL_LOG(LOG_INFO, "Wallpaper set: " + path);
  return true;
}

}  // namespace

void SetDesktopKeysForTesting(const std::string& desktop, const std::string& colors) {
  desktopKey = desktop.empty() ? "Control Panel\\Desktop" : desktop;
  colorsKey = colors.empty() ? "Control Panel\\Colors" : colors;
}

void SetWallpaperMessageBoxForTesting(WallpaperMessageBoxFn fn) { messageBox = fn ? fn : &DefaultMessageBox; }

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
  lastForward = forward;
  g_settings->SetCrashFlag(1);
  const int count = g_workingList ? g_workingList->Count() : 0;
  // The count of failed loads ends a chain of retries through the list. A
  // picture the user picked in the image dialog is shown whatever the list
  // holds: it may still be empty there, before the dialog's OK.
  if (explicitPath.empty() && failedLoadsInARow >= count) {
    g_settings->SetCrashFlag(0);
    return;
  }
  // A change in flight keeps the crash flag set until it ends.
  if (!changeReady) return;

  std::string path = explicitPath;
  if (path.empty()) {
    std::optional<std::string> next =
        SelectNextImage(*g_workingList, forward, playlistPath, g_settings->IndexOfLastImage, g_settings->LastSeed,
                        g_settings->ShuffleImagelist);
    if (!next || next->empty()) {
      g_settings->SetCrashFlag(0);
      return;
    }
    path = *next;
  }
  g_settings->SaveToRegistry();

  if (ChooseRoute(IsImageFile(path), IsBitmapFile(path), g_settings->PaperOrient) == WallpaperRoute::kWorker) {
    changeReady = false;
    pathInFlight = path;
    BL_LOG(LOG_INFO, "Loading " + path);
    if (!g_imageWorker.StartLoad(pathInFlight, g_trayWindow, WM_IMAGELOADED)) {
      // A refused start would otherwise leave changeReady at 0 and block
      // every later change of this run.
      BL_LOG(LOG_INFO, "Image worker busy; change dropped");
      EndChange();
      return;
    }
  } else if (!ApplyDirect(path)) {
    g_settings->SetCrashFlag(0);
    return;
  }

  if (scheduled) g_settings->LastRegularChange = static_cast<uint32_t>(std::time(nullptr));
  g_settings->SaveToRegistry();
  g_settings->SetCrashFlag(0);
}

void OnImageLoaded() {
  if (g_imageWorker.Failed()) {
    ++failedLoadsInARow;
    BL_LOG(LOG_INFO, "Could not load " + pathInFlight);
    changeReady = true;
    ChangeWallpaper(false, lastForward);
    return;
  }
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
  if (g_imageWorker.Failed()) {
    BL_LOG(LOG_INFO, "Could not resize " + pathInFlight);
    EndChange();
    return;
  }
  if (!StartWallpaperSave()) EndChange();
}

void OnImageSaved() {
  if (g_imageWorker.Failed()) {
    BL_LOG(LOG_CRITICAL, "Couldn't save wallpaper image! Probably out of disk space.");
    g_settings->SetCriticalError(1);
    messageBox(g_trayWindow, "Backlume could not save the wallpaper image!\n\nYou may be out of disk space.",
               "Backlume Error", MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
  }
  // The bitmap is replaced only when complete, so after a failure this hands
  // the previous wallpaper over again.
  WriteDesktopValues();
  SetDeskWallpaper(wallpaperBitmapPath);
  g_imageWorker.DiscardImage();
  BL_LOG(LOG_INFO, "Wallpaper set: " + pathInFlight);
  EndChange();
}
