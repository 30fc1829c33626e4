#include "render/Wallpaper.h"

// IActiveDesktop is declared by shlobj.h only after wininet.h.
#include <wininet.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "app/AppGlobals.h"
#include "base/FileUtil.h"
#include "base/Utf.h"
#include "base/WinOwners.h"
#include "diag/Logger.h"
#include "imagelist/ImageList.h"
#include "imagelist/Playlist.h"
#include "render/Composition.h"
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

// Called before the failure is counted.
void LogChainFailure(const std::string& what) {
  if (failedLoadsInARow < kChainLinesLogged) BL_LOG(LOG_INFO, what);
}

void LogChainEnd() {
  if (failedLoadsInARow > kChainLinesLogged)
    BL_LOG(LOG_INFO, std::to_string(failedLoadsInARow) + " pictures in a row could not be loaded (" +
                         std::to_string(failedLoadsInARow - kChainLinesLogged) + " not listed above)");
}

// Something was shown: a chain of failures before it is over.
void EndFailureChain() {
  LogChainEnd();
  failedLoadsInARow = 0;
}

// Set by tests: the layout EnumerateMonitors reports instead of the system's.
bool fakeMonitors = false;
MonitorLayout fakeLayout;

// What the desktop shows now, so that a new monitor layout or a new
// placement can show the same pictures again without advancing the list.
struct Shown {
  std::vector<std::string> paths;
  MonitorLayout layout;
  PaperOrient orient = PaperOrient::kFit;
  MonitorMode mode = MonitorMode::kSame;
};
Shown shown;
void (*shownPictureListener)() = nullptr;
// A display or placement change that came while a change was in flight.
bool reapplyPending = false;
bool reapplyForced = false;

// A change that composes the whole desktop (Composition.h). The pictures go
// through the worker one at a time: load, resize once for each size the
// plan wants (reloading the file for a second size rather than keeping the
// decoded source), draw into the canvas on this thread, discard. The canvas
// then goes to the worker to be saved. At most one decoded picture exists.
struct ComposedChange {
  bool active = false;
  bool reapply = false;  // showing the current pictures again: no retries
  std::vector<std::string> paths;
  std::vector<PictureSize> sizes;
  MonitorLayout layout;
  Composition plan;
  backlume::PixelBuffer canvas;
  size_t picture = 0;
  std::vector<ComposeJob> jobs;  // of the current picture; empty until it is loaded
  size_t job = 0;
  bool sourceIntact = false;  // the worker holds the picture as decoded
  PictureSize loaded;         // as decoded: smaller than its size in `sizes` when reduced
  size_t drawn = 0;           // pictures that reached the canvas
};
ComposedChange composed;
// The layout of a classic (one-picture) change in flight, for `shown`.
std::vector<std::string> classicPaths;
MonitorLayout classicLayout;
bool classicReapply = false;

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

std::string ShownPicture() { return shown.paths.empty() ? std::string() : shown.paths.front(); }

void SetShownPictureListener(void (*listener)()) { shownPictureListener = listener; }

void ForgetShownPicturesForTesting() { shown = Shown{}; }

void SetDesktopKeysForTesting(const std::string& desktop, const std::string& colors) {
  desktopKey = desktop.empty() ? "Control Panel\\Desktop" : desktop;
  colorsKey = colors.empty() ? "Control Panel\\Colors" : colors;
}

void SetWallpaperMessageBoxForTesting(WallpaperMessageBoxFn fn) { messageBox = fn ? fn : &DefaultMessageBox; }

void SetSystemParametersInfoForTesting(SystemParametersInfoFn fn) {
  systemParametersInfo = fn ? fn : &SystemParametersInfoW;
}

void WriteBackgroundColour(COLORREF colour) { WriteDesktopString(colorsKey, "Background", BackgroundColourText(colour)); }

namespace {

void WriteDesktopStyle(const DesktopStyle& style) {
  WriteDesktopString(desktopKey, "WallpaperStyle", style.wallpaperStyle);
  const COLORREF wanted = g_settings->backgroundColor;
  if (GetSysColor(COLOR_BACKGROUND) != wanted) {
    const INT element = COLOR_BACKGROUND;
    SetSysColors(1, &element, &wanted);
    WriteBackgroundColour(wanted);
  }
  WriteDesktopString(desktopKey, "TileWallpaper", style.tileWallpaper);
}

}  // namespace

void WriteDesktopValues() {
  WriteDesktopStyle(DesktopStyleFor(g_settings->PaperOrient, EnumerateMonitors().monitors.size()));
}

void SetMonitorsForTesting(const MonitorLayout* layout) {
  fakeMonitors = layout != nullptr;
  if (layout) fakeLayout = *layout;
}

namespace {
BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM param) {
  auto* layout = reinterpret_cast<MonitorLayout*>(param);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(monitor, &info)) return TRUE;
  if (info.dwFlags & MONITORINFOF_PRIMARY) layout->primary = layout->monitors.size();
  layout->monitors.push_back({info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right, info.rcMonitor.bottom});
  return TRUE;
}
}  // namespace

MonitorLayout EnumerateMonitors() {
  if (fakeMonitors) return fakeLayout;
  // Physical pixels: the manifest makes the process per-monitor DPI aware.
  MonitorLayout layout;
  if (!EnumDisplayMonitors(nullptr, nullptr, &AddMonitor, reinterpret_cast<LPARAM>(&layout)) ||
      layout.monitors.empty()) {
    BL_LOG(LOG_INFO, "EnumDisplayMonitors failed (" + std::to_string(GetLastError()) + "); using the primary screen");
    layout.monitors = {{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}};
    layout.primary = 0;
  }
  return layout;
}

void FitToScreen(const ImageData& data, int& width, int& height) {
  backlume::FitResult fit = backlume::FitSize(data.SourceWidth(), data.SourceHeight(), GetSystemMetrics(SM_CXSCREEN),
                                              GetSystemMetrics(SM_CYSCREEN));
  width = fit.width;
  height = fit.height;
}

namespace {

void RememberShown(std::vector<std::string> paths, const MonitorLayout& layout) {
  shown.paths = std::move(paths);
  shown.layout = layout;
  shown.orient = g_settings->PaperOrient;
  shown.mode = g_settings->MultipleMonitors;
  // The listener talks to the shell, and a log-off may arrive meanwhile:
  // callers check programEnding afterwards.
  if (shownPictureListener) shownPictureListener();
}

void FinishChange() {
  EndChange();
  if (reapplyPending) {
    const bool force = reapplyForced;
    reapplyPending = reapplyForced = false;
    ReapplyWallpaper(force);
  }
}

// Nothing of a change could be loaded: as the classic route always did, try
// the next pictures in the same direction, until as many loads in a row have
// failed as the list has entries. Showing the same pictures again only ends.
void AfterFailedLoads(int loads, bool reapply) {
  if (reapply) {
    FinishChange();
    return;
  }
  if (explicitInFlight) {
    // The user picked this picture: say so rather than showing the next
    // one of the list in its place.
    FinishChange();
    std::string text = "Backlume could not read this picture:\n\n" + pathInFlight +
                       "\n\nThe file may be damaged, or in a format that this computer has no decoder for.";
    messageBox(OwnerForMessages(), text, "Backlume Error", MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  failedLoadsInARow += loads;
  changeReady = true;
  ChangeWallpaper(false, lastForward);
}

void ComposeNextPicture();

// Pictures that are resampled to their area's scale need be decoded no
// larger than covers the largest area they go to (a Fill overshoots its
// area only along the side that is cropped). Centre and Tile show pictures
// at their own size: decoded in full.
DecodeHint ComposeHint(const Composition& plan, size_t picture) {
  DecodeHint hint;
  const PaperOrient orient = KnownPaperOrient(g_settings->PaperOrient);
  if (orient == PaperOrient::kCenter || orient == PaperOrient::kTile) return hint;
  for (const Placement& p : plan.placements) {
    if (p.picture != picture) continue;
    hint.width = std::max(hint.width, p.area.Width());
    hint.height = std::max(hint.height, p.area.Height());
  }
  // A picture fitted into a larger area is never smaller than one fitted
  // into a smaller one: the fit into the largest covers them all.
  hint.fit = orient == PaperOrient::kFit;
  return hint;
}

void StartComposeLoad() {
  pathInFlight = composed.paths[composed.picture];
  if (failedLoadsInARow < kChainLinesLogged) BL_LOG(LOG_INFO, "Loading " + pathInFlight);
  const DecodeHint hint = ComposeHint(composed.plan, composed.picture);
  if (!g_imageWorker.StartLoad(pathInFlight, g_trayWindow, WM_IMAGELOADED, &hint)) {
    BL_LOG(LOG_INFO, "Image worker busy; change dropped");
    composed = ComposedChange{};
    FinishChange();
  }
}

// Hold the worker's picture for this thread; the worker has posted its
// message, so it is not busy, but keep the patience of the classic route.
ImageObject* HoldImage() {
  bool held = g_imageWorker.TryHold();
  for (int sleeps = 0; !held && sleeps < kHoldTries; ++sleeps) {
    Sleep(100);
    held = g_imageWorker.TryHold();
  }
  return g_imageWorker.HeldImage();
}

void DrawJob(const ComposeJob& job, const ImageData& data) {
  for (size_t i : job.placements) DrawPlacement(composed.plan, composed.plan.placements[i], data.Pixels(), composed.canvas);
}

// Runs the current picture's jobs in turn: draws what needs no resize at
// once, hands the next resize to the worker and returns.
void RunComposeJobs() {
  while (composed.job < composed.jobs.size()) {
    const ComposeJob& job = composed.jobs[composed.job];
    if (!composed.sourceIntact) {
      // A second size of the same picture: resample from the file again,
      // never from the first result.
      StartComposeLoad();
      return;
    }
    const PictureSize own = composed.loaded;
    if (job.width == own.width && job.height == own.height) {
      ImageObject* image = HoldImage();
      if (image) DrawJob(job, *image->GetObjectDataPtr());
      g_imageWorker.Release();
      if (image) ++composed.drawn;
      ++composed.job;
      continue;
    }
    composed.sourceIntact = false;
    if (!g_imageWorker.StartResize(job.width, job.height, kResizeFilter, g_trayWindow, WM_IMAGERESIZED)) {
      composed = ComposedChange{};
      FinishChange();
    }
    return;
  }
  ComposeNextPicture();
}

void FinishComposition() {
  if (composed.drawn == 0) {
    // Nothing could be shown: as a failed load on the classic route, try
    // the next pictures in the same direction.
    const bool reapply = composed.reapply;
    const int loads = static_cast<int>(composed.paths.size());
    composed = ComposedChange{};
    AfterFailedLoads(loads, reapply);
    return;
  }
  EndFailureChain();
  ImageObject* image = HoldImage();
  if (!image) {
    g_imageWorker.Release();
    composed = ComposedChange{};
    FinishChange();
    return;
  }
  // The canvas becomes the worker's picture; the last resampled picture it
  // held goes with the assignment.
  image->GetObjectDataPtr()->MutablePixels() = std::move(composed.canvas);
  g_imageWorker.Release();
  if (!StartWallpaperSave()) {
    composed = ComposedChange{};
    FinishChange();
  }
}

void ComposeNextPicture() {
  g_imageWorker.DiscardImage();
  ++composed.picture;
  composed.jobs.clear();
  composed.job = 0;
  if (composed.picture < composed.paths.size()) {
    StartComposeLoad();
  } else {
    FinishComposition();
  }
}

void OnComposeLoaded() {
  if (g_imageWorker.Failed()) {
    LogChainFailure("Could not load " + pathInFlight + ": " + g_imageWorker.LoadError());
    ComposeNextPicture();
    return;
  }
  ImageObject* image = HoldImage();
  if (!image) {
    g_imageWorker.Release();
    ComposeNextPicture();
    return;
  }
  composed.sourceIntact = true;
  const ImageData& data = *image->GetObjectDataPtr();
  composed.loaded = {data.GetWidth(), data.GetHeight()};
  if (composed.jobs.empty()) {
    // First load of this picture: now its size is known, and with it where
    // it goes. Only this picture's placements are taken from the plan.
    composed.sizes[composed.picture] = {data.SourceWidth(), data.SourceHeight()};
    composed.plan = PlanComposition(composed.layout.monitors, composed.layout.primary, g_settings->MultipleMonitors,
                                    g_settings->PaperOrient, composed.sizes);
    for (ComposeJob& job : ComposeJobs(composed.plan))
      if (job.picture == composed.picture) composed.jobs.push_back(std::move(job));
  }
  g_imageWorker.Release();
  RunComposeJobs();
}

void OnComposeResized() {
  if (g_imageWorker.Failed()) {
    BL_LOG(LOG_INFO, "Could not resize " + pathInFlight);
  } else {
    ImageObject* image = HoldImage();
    if (image) {
      DrawJob(composed.jobs[composed.job], *image->GetObjectDataPtr());
      ++composed.drawn;
    }
    g_imageWorker.Release();
  }
  ++composed.job;
  RunComposeJobs();
}

// Starts showing `paths` (one per monitor for "different picture on each
// monitor", else one) on the current layout. False when nothing is in
// flight afterwards and nothing was shown; true when the change is either
// done (direct route) or running on the worker.
bool ShowPictures(const std::vector<std::string>& paths, const MonitorLayout& layout, bool reapply) {
  const std::string& first = paths.front();
  const size_t monitors = layout.monitors.size();
  if (ChooseRoute(IsImageFile(first), IsBitmapFile(first), g_settings->PaperOrient, monitors) ==
      WallpaperRoute::kDirect) {
    if (!ApplyDirect(first)) return false;
    RememberShown({first}, layout);
    return true;
  }
  changeReady = false;
  if (ComposesDesktop(g_settings->PaperOrient, monitors)) {
    composed = ComposedChange{};
    composed.active = true;
    composed.reapply = reapply;
    composed.paths = paths;
    composed.layout = layout;
    // Sizes are known only once each picture is loaded; the canvas's size
    // and origin depend on the monitors alone.
    composed.sizes.assign(paths.size(), PictureSize{1, 1});
    composed.plan = PlanComposition(layout.monitors, layout.primary, g_settings->MultipleMonitors,
                                    g_settings->PaperOrient, composed.sizes);
    if (!StartCanvas(composed.plan, g_settings->backgroundColor, composed.canvas)) {
      BL_LOG(LOG_INFO, "No memory for a wallpaper of " + std::to_string(composed.plan.width) + " x " +
                           std::to_string(composed.plan.height));
      composed = ComposedChange{};
      EndChange();
      return false;
    }
    StartComposeLoad();
    return true;
  }
  classicPaths = {first};
  classicLayout = layout;
  classicReapply = reapply;
  pathInFlight = first;
  if (failedLoadsInARow < kChainLinesLogged) BL_LOG(LOG_INFO, "Loading " + first);
  // Fit always fits the picture to the screen, Stretch only large pictures
  // (see OnImageLoaded): those need be decoded no larger than covers that.
  DecodeHint hint;
  const PaperOrient orient = KnownPaperOrient(g_settings->PaperOrient);
  if (orient == PaperOrient::kFit || orient == PaperOrient::kStretch) {
    hint.width = GetSystemMetrics(SM_CXSCREEN);
    hint.height = GetSystemMetrics(SM_CYSCREEN);
    if (orient == PaperOrient::kStretch) hint.onlyAboveBytes = kAlwaysFitBytes;
    hint.fit = true;  // FitToScreen, for both
  }
  if (!g_imageWorker.StartLoad(pathInFlight, g_trayWindow, WM_IMAGELOADED, &hint)) {
    // A refused start would otherwise leave changeReady at 0 and block
    // every later change of this run.
    BL_LOG(LOG_INFO, "Image worker busy; change dropped");
    EndChange();
  }
  return true;
}

}  // namespace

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

  const MonitorLayout layout = EnumerateMonitors();
  const size_t wanted =
      layout.monitors.size() > 1 ? PicturesNeeded(g_settings->MultipleMonitors, layout.monitors.size()) : 1;
  std::vector<std::string> paths;
  if (!explicitPath.empty()) {
    // A picture the user picked goes on every monitor, whatever the list
    // holds: it may still be empty there, before the image dialog's OK.
    paths.push_back(explicitPath);
  } else {
    for (bool moved = false;; moved = true) {
      // The count of failed loads ends a chain of retries through the list.
      if (failedLoadsInARow >= count) {
        LogChainEnd();
        if (moved) savePosition();
        g_settings->SetCrashFlag(0);
        return;
      }
      paths = SelectImageGroup(*g_workingList, forward, wanted, playlistPath, g_settings->IndexOfLastImage,
                               g_settings->LastSeed, g_settings->ShuffleImagelist);
      if (paths.empty()) {
        g_settings->SetCrashFlag(0);
        return;
      }
      // A file that is not there fails here, without a worker thread: a list
      // of missing files is walked in one go. Addresses (a web page for the
      // shell) are left to the shell. A group for several monitors goes to
      // the worker as it is: a missing picture leaves its monitor to the
      // others.
      const std::string& next = paths.front();
      if (wanted > 1 || next.find("://") != std::string::npos || PathExists(next)) break;
      LogChainFailure("Missing " + next);
      ++failedLoadsInARow;
    }
  }

  explicitInFlight = !explicitPath.empty();
  const bool started = ShowPictures(paths, layout, false);
  if (programEnding) return;  // the direct route waits in COM and in a broadcast
  const bool inFlight = !changeReady;
  if (!started) {
    if (explicitPath.empty()) ++failedLoadsInARow;
  } else if (!inFlight) {
    EndFailureChain();
  }

  if (scheduled && started) g_settings->LastRegularChange = static_cast<uint32_t>(std::time(nullptr));
  savePosition();
  // The crash flag stays set while the worker decodes, resizes and saves:
  // those are the risky steps, and EndChange clears it when they are over.
  if (!inFlight) g_settings->SetCrashFlag(0);
}

void ReapplyWallpaper(bool force) {
  if (!g_settings || !g_workingList || programEnding) return;
  if (!changeReady) {
    reapplyPending = true;
    reapplyForced = reapplyForced || force;
    return;
  }
  const MonitorLayout layout = EnumerateMonitors();
  if (!force && !shown.paths.empty() && layout == shown.layout) return;
  std::vector<std::string> paths = shown.paths;
  if (paths.empty()) {
    // Nothing shown by this run yet: the pictures the stored index ends at,
    // read without moving it.
    const size_t wanted =
        layout.monitors.size() > 1 ? PicturesNeeded(g_settings->MultipleMonitors, layout.monitors.size()) : 1;
    for (size_t i = wanted; i-- > 0;)
      if (const std::string* entry = g_workingList->At(g_settings->IndexOfLastImage - static_cast<int>(i)))
        paths.push_back(*entry);
    if (paths.empty()) return;
  }
  BL_LOG(LOG_INFO, "Showing the wallpaper again for a new monitor layout or placement");
  g_settings->SetCrashFlag(1);
  if (!ShowPictures(paths, layout, true) || changeReady) g_settings->SetCrashFlag(0);
}

void OnImageLoaded() {
  if (programEnding) return;
  if (composed.active) {
    OnComposeLoaded();
    return;
  }
  if (g_imageWorker.Failed()) {
    LogChainFailure("Could not load " + pathInFlight + ": " + g_imageWorker.LoadError());
    AfterFailedLoads(1, classicReapply);
    return;
  }
  EndFailureChain();
  ImageObject* image = HoldImage();
  if (!image) {
    g_imageWorker.Release();
    FinishChange();
    return;
  }
  const ImageData& data = *image->GetObjectDataPtr();
  bool started;
  if (NeedsResize(g_settings->PaperOrient, data.GetSourceImageSize())) {
    int width = 0, height = 0;
    FitToScreen(data, width, height);
    g_imageWorker.Release();
    started = g_imageWorker.StartResize(width, height, kResizeFilter, g_trayWindow, WM_IMAGERESIZED);
  } else {
    g_imageWorker.Release();
    started = StartWallpaperSave();
  }
  if (!started) FinishChange();
}

void OnImageResized() {
  if (programEnding) return;
  if (composed.active) {
    OnComposeResized();
    return;
  }
  if (g_imageWorker.Failed()) {
    BL_LOG(LOG_INFO, "Could not resize " + pathInFlight);
    FinishChange();
    return;
  }
  if (!StartWallpaperSave()) FinishChange();
}

void OnImageSaved() {
  if (programEnding) return;
  const bool wasComposed = composed.active;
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
  const MonitorLayout& layout = wasComposed ? composed.layout : classicLayout;
  WriteDesktopStyle(DesktopStyleFor(g_settings->PaperOrient, layout.monitors.size()));
  const bool set = SetDeskWallpaper(wallpaperBitmapPath);
  g_imageWorker.DiscardImage();
  if (programEnding) return;
  if (saved && set) {
    BL_LOG(LOG_INFO, "Wallpaper set: " + (wasComposed ? composed.paths.front() : pathInFlight));
    RememberShown(wasComposed ? composed.paths : classicPaths, layout);
  } else if (saved && !explicitInFlight && !(wasComposed ? composed.reapply : classicReapply)) {
    // Windows refused the new bitmap: the change failed like a load that
    // failed, without moving on through the list.
    ++failedLoadsInARow;
  }
  composed = ComposedChange{};
  FinishChange();
}
