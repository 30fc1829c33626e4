#include "app/TrayWindow.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/AppGlobals.h"
#include "app/PictureTip.h"
#include "app/Schedule.h"
#include "app/Shutdown.h"
#include "app/TrayRules.h"
#include "app/WatchedFolders.h"
#include "base/FileUtil.h"
#include "base/Utf.h"
#include "base/WinOwners.h"
#include "diag/Logger.h"
#include "imagelist/ImageList.h"
#include "render/Wallpaper.h"
#include "settings/AppSettings.h"
#include "ui/DialogHost.h"
#include "ui/Dialogs.h"
#include "ui/KeyNames.h"
#include "ui/Resource.h"

namespace {

NOTIFYICONDATAW g_iconRecord{};  // lives for the whole run; re-added on TaskbarCreated
UniqueMenu g_menu;               // the tray menu; destroyed with the window (WM_DESTROY)
UINT g_taskbarCreatedMsg = 0;
size_t g_tipCapacity = 64;  // of szTip under the record size in use
TrayMessageBoxFn removeFailedBox = &MessageBoxW;

// The dialogs reach the tray window only through this.
class TrayDialogHost final : public DialogHost {
 public:
  void HotkeysChanged() override {
    RegisterTrayHotkeys();
    UpdateHotkeyMenuLabels();
  }
  void ScheduleChanged() override { ArmChangeTimer(); }
};
TrayDialogHost g_dialogHost;

void AddTrayIcon() {
  if (!Shell_NotifyIconW(NIM_ADD, &g_iconRecord))
    BL_LOG(LOG_INFO, "Shell_NotifyIcon(NIM_ADD) failed: error " + std::to_string(GetLastError()));
}

// A combination another program holds fails; the menu still works, and the
// log says which one.
void RegisterOneHotkey(int id, int modifiers, int key) {
  if (!RegisterHotKey(g_trayWindow, id, static_cast<UINT>(modifiers), static_cast<UINT>(key)))
    BL_LOG(LOG_INFO, "RegisterHotKey(" + std::to_string(id) + ", " + std::to_string(modifiers) + ", " +
                         std::to_string(key) + ") failed: error " + std::to_string(GetLastError()));
}

void KillChangeTimer(HWND hwnd) { KillTimer(hwnd, CHANGE_TIMER_ID); }

void FillTip() {
  const std::u16string tip = backlume::PictureTipText(ShownPicture(), g_tipCapacity);
  const size_t n = tip.size() < g_tipCapacity ? tip.size() : g_tipCapacity - 1;
  for (size_t i = 0; i < n; ++i) g_iconRecord.szTip[i] = static_cast<wchar_t>(tip[i]);
  g_iconRecord.szTip[n] = L'\0';
}

// Wallpaper tells us after every change that put a picture on the desktop.
void OnPictureShown() {
  if (programEnding || !g_trayWindow) return;
  FillTip();
  // Fails while no taskbar runs; TaskbarCreated adds the record, tip and
  // all, when one comes back.
  if (!Shell_NotifyIconW(NIM_MODIFY, &g_iconRecord) && !programEnding)
    BL_LOG(LOG_INFO, "Shell_NotifyIcon(NIM_MODIFY) failed: error " + std::to_string(GetLastError()));
}

// Where the showing picture stands in the working list: at the play position
// unless the picture came from the image dialog, -1 when it is not there.
int ShownListIndex() {
  const std::string& shown = ShownPicture();
  if (shown.empty() || !g_workingList || !g_settings) return -1;
  const std::string* atPosition = g_workingList->At(g_settings->IndexOfLastImage);
  if (atPosition && *atPosition == shown) return g_settings->IndexOfLastImage;
  for (int i = 0; i < g_workingList->Count(); ++i)
    if (*g_workingList->At(i) == shown) return i;
  return -1;
}

void ShowPictureInFolder() {
  if (!PictureItemsEnabled()) return;
  const std::string path = ShownPicture();
  if (path.find("://") != std::string::npos) return;  // a web page has no folder
  ComInit com;
  LPITEMIDLIST item = ILCreateFromPathW(ToWide(path).c_str());
  if (!item) {
    BL_LOG(LOG_INFO, "ILCreateFromPath failed for " + path);
    return;
  }
  // The shell may take a while to open the window, and a log-off can arrive
  // as a sent message meanwhile.
  const HRESULT hr = SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
  ILFree(item);
  if (programEnding) return;
  if (FAILED(hr)) {
    char text[64];
    std::snprintf(text, sizeof text, "SHOpenFolderAndSelectItems failed: 0x%08lX for ", static_cast<unsigned long>(hr));
    BL_LOG(LOG_INFO, text + path);
  }
}

// Takes the showing picture out of the list file and the play order, then
// shows the next one. The file is what gets edited, not the staging list,
// so that nothing else changes in it.
void RemovePictureFromList() {
  const int index = ShownListIndex();
  if (!PictureItemsEnabled() || index < 0) return;
  const std::string path = ShownPicture();
  ImageList file;
  if (!file.Load(playlistPath)) {
    BL_LOG(LOG_INFO, "Could not read " + playlistPath + " (" + file.failedCall + " error " +
                         std::to_string(file.systemError) + "); nothing removed");
    return;
  }
  auto found = std::find(file.entries.begin(), file.entries.end(), path);
  if (found == file.entries.end()) {
    BL_LOG(LOG_INFO, "Not in " + playlistPath + " any more: " + path);
    return;
  }
  file.entries.erase(found);
  // The user asked for this from the menu: say when it did not happen.
  const auto tellNothingRemoved = [](const std::string& why) {
    const std::wstring text = ToWide(why + "\n\nThe picture is still in the list.");
    removeFailedBox(g_trayWindow, text.c_str(), L"Backlume Error", MB_OK | MB_ICONEXCLAMATION);
  };
  // Recorded first: a picture of a watched folder would otherwise come back
  // with the folder's next scan.
  std::string watchedBefore, problem;
  bool excluded = false;
  if (!RememberRemovedPicture(path, &watchedBefore, &excluded, &problem)) {
    BL_LOG(LOG_INFO, "Could not keep " + path + " out of its watched folder; nothing removed");
    tellNothingRemoved(problem);
    return;
  }
  // The last picture leaves an empty list, which is no file at all (the
  // image dialog does the same when emptied).
  const bool saved = file.entries.empty() ? DeleteFileUtf8(playlistPath) : file.SaveAs(playlistPath, kFormatPls);
  if (!saved) {
    BL_LOG(LOG_INFO, "Could not save " + playlistPath + " (error " + std::to_string(GetLastError()) +
                         "); nothing removed");
    if (excluded) UndoRemovedPicture(watchedBefore);
    tellNothingRemoved("The image list could not be saved to\n" + playlistPath);
    return;
  }
  BL_LOG(LOG_INFO, "Removed from the list: " + path);
  g_workingList->entries.erase(g_workingList->entries.begin() + index);
  if (g_stagingList) {
    if (file.entries.empty())
      g_stagingList->Clear();
    else
      g_stagingList->Load(playlistPath);
  }
  // One step forward from here lands on the picture that followed.
  g_settings->IndexOfLastImage = index - 1;
  g_settings->SavePlayPosition();
  if (g_workingList->Count() > 0) ChangeWallpaper(false, true);
}

void ShowTrayMenu(HWND hwnd) {
  // The foreground switch makes the menu close when the user clicks elsewhere.
  SetForegroundWindow(hwnd);
  POINT pt;
  GetCursorPos(&pt);
  const bool enabled = PictureItemsEnabled();
  // A web page of the list has no folder to show.
  const bool inFolder = enabled && ShownPicture().find("://") == std::string::npos;
  EnableMenuItem(g_menu.Get(), IDM_SHOW_IN_FOLDER, MF_BYCOMMAND | (inFolder ? MF_ENABLED : MF_GRAYED));
  EnableMenuItem(g_menu.Get(), IDM_REMOVE_PICTURE, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
  TrackPopupMenu(g_menu.Get(), TPM_VERTICAL, pt.x, pt.y, 0, hwnd, nullptr);
  PostMessageW(hwnd, WM_NULL, 0, 0);
}

void OpenConfigIfClosed(HWND hwnd) {
  if (configOpen) return;
  configOpen = true;
  RunConfigDialog(hwnd);
}

LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case IDM_EXIT:
      DestroyWindow(hwnd);
      return 0;
    case IDM_SETTINGS:
      OpenConfigIfClosed(hwnd);
      return 0;
    case IDM_ABOUT:
      if (!aboutOpen) RunAboutBox(hwnd);
      return 0;
    case IDM_HELP:
      ShowHelp(hwnd, 0);
      return 0;
    case IDM_VISIT:
      ShellExecuteW(nullptr, L"open", ToWide(kMakerWebSite).c_str(), nullptr, nullptr, SW_SHOWMAXIMIZED);
      return 0;
    case IDM_NEXT:
      ChangeWallpaper(false, true);
      return 0;
    case IDM_PREVIOUS:
      ChangeWallpaper(false, false);
      return 0;
    case IDM_SHOW_IN_FOLDER:
      ShowPictureInFolder();
      return 0;
    case IDM_REMOVE_PICTURE:
      RemovePictureFromList();
      return 0;
    default:
      return DefWindowProcW(hwnd, WM_COMMAND, wParam, lParam);
  }
}

void OnHotkey(WPARAM id, LPARAM lParam) {
  if (!g_settings || programEnding) return;
  switch (ActionForHotkey(static_cast<int>(id), {LOWORD(lParam), HIWORD(lParam)},
                          {g_settings->NextModKey, g_settings->NextKey},
                          {g_settings->PrevModKey, g_settings->PrevKey})) {
    case HotkeyAction::Next:
      ChangeWallpaper(false, true);
      break;
    case HotkeyAction::Previous:
      ChangeWallpaper(false, false);
      break;
    case HotkeyAction::None:
      break;
  }
}

}  // namespace

void DeleteTrayIcon() { Shell_NotifyIconW(NIM_DELETE, &g_iconRecord); }

std::wstring TrayTipText() { return g_iconRecord.szTip; }

HMENU TrayMenu() { return g_menu.Get(); }

void SetTrayMessageBoxForTesting(TrayMessageBoxFn fn) { removeFailedBox = fn ? fn : &MessageBoxW; }

bool PictureItemsEnabled() { return changeReady && !configOpen && ShownListIndex() >= 0; }

void RegisterTrayHotkeys() {
  if (!g_trayWindow || !g_settings) return;
  UnregisterHotKey(g_trayWindow, kHotkeyNext);
  UnregisterHotKey(g_trayWindow, kHotkeyPrevious);
  RegisterOneHotkey(kHotkeyNext, g_settings->NextModKey, g_settings->NextKey);
  RegisterOneHotkey(kHotkeyPrevious, g_settings->PrevModKey, g_settings->PrevKey);
}

void UpdateHotkeyMenuLabels() {
  if (!g_menu || !g_settings) return;
  std::wstring next = ToWide(HotkeyMenuLabel(true, g_settings->NextModKey, g_settings->NextKey));
  std::wstring prev = ToWide(HotkeyMenuLabel(false, g_settings->PrevModKey, g_settings->PrevKey));
  ModifyMenuW(g_menu.Get(), IDM_NEXT, MF_BYCOMMAND | MF_STRING, IDM_NEXT, next.c_str());
  ModifyMenuW(g_menu.Get(), IDM_PREVIOUS, MF_BYCOMMAND | MF_STRING, IDM_PREVIOUS, prev.c_str());
}

bool CreateTrayWindow(HINSTANCE instance) {
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_LINK_CLASS};
  InitCommonControlsEx(&icc);

  std::wstring name = ToWide(kAppName);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = TrayWindowProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_BACKLUME));
  wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_BACKLUME), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = name.c_str();
  RegisterClassExW(&wc);

  HWND hwnd = CreateWindowExW(0, name.c_str(), name.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
  if (!hwnd) return false;
  g_trayWindow = hwnd;
  ShowWindow(hwnd, SW_HIDE);
  UpdateWindow(hwnd);

  g_iconRecord = NOTIFYICONDATAW{};
  // Windows 2000's record has room for a tip of 127 characters, enough for a
  // picture's name and folder; the oldest shells take only the first one.
  g_iconRecord.cbSize = isWin2kOrLater ? NOTIFYICONDATAW_V2_SIZE : NOTIFYICONDATAW_V1_SIZE;
  g_tipCapacity = isWin2kOrLater ? 128 : 64;
  g_iconRecord.hWnd = hwnd;
  g_iconRecord.uID = 0;
  g_iconRecord.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  g_iconRecord.uCallbackMessage = WM_TRAYNOTIFY;
  g_iconRecord.hIcon = wc.hIconSm ? wc.hIconSm : wc.hIcon;
  FillTip();
  AddTrayIcon();
  SetShownPictureListener(&OnPictureShown);
  g_taskbarCreatedMsg = RegisterWindowMessageW(L"TaskbarCreated");

  g_menu.Reset(CreatePopupMenu());
  HMENU menu = g_menu.Get();
  AppendMenuW(menu, MF_STRING, IDM_SETTINGS, L"&Settings");
  AppendMenuW(menu, MF_STRING, IDM_NEXT, L"");
  AppendMenuW(menu, MF_STRING, IDM_PREVIOUS, L"");
  AppendMenuW(menu, MF_STRING | MF_GRAYED, IDM_SHOW_IN_FOLDER, L"Show Picture in Folder");
  AppendMenuW(menu, MF_STRING | MF_GRAYED, IDM_REMOVE_PICTURE, L"Remove Picture from List");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, IDM_HELP, L"&Help");
  AppendMenuW(menu, MF_STRING, IDM_ABOUT, L"&About");
  AppendMenuW(menu, MF_STRING, IDM_VISIT, L"&Visit Quorvex Software");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, IDM_EXIT, L"E&xit");
  UpdateHotkeyMenuLabels();
  RegisterTrayHotkeys();
  SetMenuDefaultItem(menu, IDM_SETTINGS, FALSE);
  InstallDialogHost(&g_dialogHost);
  return true;
}

LRESULT CALLBACK TrayWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_DESTROY:
      SetShownPictureListener(nullptr);
      DeleteTrayIcon();
      KillChangeTimer(hwnd);
      InstallDialogHost(nullptr);
      g_menu.Reset();
      PostQuitMessage(0);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;  // never visible; validate so the message stops coming
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_CLOSE:
      DeleteTrayIcon();
      KillChangeTimer(hwnd);
      PostQuitMessage(0);
      DestroyWindow(hwnd);
      return 0;
    case WM_QUERYENDSESSION:
      BL_LOG(LOG_INFO, "Received WM_QUERYENDSESSION");
      DeleteTrayIcon();
      BL_LOG(LOG_INFO, "Deleted notify icon");
      Shutdown();
      PostQuitMessage(0);
      BL_LOG(LOG_INFO, "Posted Quit message");
      DestroyWindow(hwnd);
      BL_LOG(LOG_INFO, "Called DestroyWindow()");
      return TRUE;
    case WM_QUIT:
      DeleteTrayIcon();
      KillChangeTimer(hwnd);
      DestroyWindow(hwnd);
      return static_cast<LRESULT>(wParam);
    case WM_SYSCOLORCHANGE:
      if (g_settings) {
        COLORREF now = GetSysColor(COLOR_BACKGROUND);
        if (now != g_settings->backgroundColor) g_settings->backgroundColor = now;
      }
      return 0;
    case WM_COMMAND:
      return OnCommand(hwnd, wParam, lParam);
    case WM_TIMER:
      if (wParam == CHANGE_TIMER_ID) OnChangeTimerTick();
      return 0;
    case WM_HOTKEY:
      OnHotkey(wParam, lParam);
      return 0;
    case WM_TRAYNOTIFY:
      switch (LOWORD(lParam)) {
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
          ShowTrayMenu(hwnd);
          break;
        case WM_LBUTTONDBLCLK:
          OpenConfigIfClosed(hwnd);
          break;
      }
      return 0;
    case WM_SHOWCONFIG:
      OpenConfigIfClosed(hwnd);
      return 0;
    case WM_IMAGELOADED:
      OnImageLoaded();
      return 0;
    case WM_IMAGESAVED:
      OnImageSaved();
      return 0;
    case WM_IMAGERESIZED:
      OnImageResized();
      return 0;
    // A monitor added, removed, moved or resized. WM_SETTINGCHANGE is left
    // alone: our own wallpaper call broadcasts it.
    case WM_DISPLAYCHANGE:
    case WM_DPICHANGED:
      ReapplyWallpaper(false);
      return 0;
    case WM_FOLDERSCANNED:
      OnFolderScanned(wParam, lParam);
      return 0;
    case WM_WATCHEDFOLDERSCHANGED:
      if (!programEnding) StartFolderWatching();
      return 0;
    case WM_DEVICECHANGE:
      // A drive came back: a watched folder on it had nothing left to watch.
      if (wParam == 0x8000 /* DBT_DEVICEARRIVAL */ && !programEnding) StartFolderWatching();
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_SHUTDOWNAPP:
      DeleteTrayIcon();
      KillChangeTimer(hwnd);
      PostQuitMessage(0);
      DestroyWindow(hwnd);
      return 0;
    default:
      if (g_taskbarCreatedMsg && msg == g_taskbarCreatedMsg) AddTrayIcon();
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}
