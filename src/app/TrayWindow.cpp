#include "app/TrayWindow.h"

#include <commctrl.h>
#include <shellapi.h>

#include "app/AppGlobals.h"
#include "app/KeyNames.h"
#include "app/Schedule.h"
#include "base/Utf.h"
#include "diag/Logger.h"
#include "render/Wallpaper.h"
#include "settings/AppSettings.h"
#include "ui/Dialogs.h"
#include "ui/Resource.h"

void Shutdown();

namespace {

NOTIFYICONDATAW g_iconRecord{};  // lives for the whole run; re-added on TaskbarCreated
HMENU g_menu = nullptr;          // owned by the window: destroyed in WM_DESTROY
UINT g_taskbarCreatedMsg = 0;

void AddTrayIcon() { Shell_NotifyIconW(NIM_ADD, &g_iconRecord); }

void KillChangeTimer(HWND hwnd) { KillTimer(hwnd, CHANGE_TIMER_ID); }

void ShowTrayMenu(HWND hwnd) {
  // The foreground switch makes the menu close when the user clicks elsewhere.
  SetForegroundWindow(hwnd);
  POINT pt;
  GetCursorPos(&pt);
  TrackPopupMenu(g_menu, TPM_VERTICAL, pt.x, pt.y, 0, hwnd, nullptr);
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
    default:
      return DefWindowProcW(hwnd, WM_COMMAND, wParam, lParam);
  }
}

void OnHotkey(WPARAM id, LPARAM lParam) {
  if (!g_settings) return;
  int mod = LOWORD(lParam), key = HIWORD(lParam);
  // A hotkey that no longer matches the settings (changed meanwhile) is stale.
  if (id == kHotkeyNext && mod == g_settings->NextModKey && key == g_settings->NextKey)
    ChangeWallpaper(false, true);
  else if (id == kHotkeyPrevious && mod == g_settings->PrevModKey && key == g_settings->PrevKey)
    ChangeWallpaper(false, false);
}

}  // namespace

void DeleteTrayIcon() { Shell_NotifyIconW(NIM_DELETE, &g_iconRecord); }

void RegisterTrayHotkeys() {
  if (!g_trayWindow || !g_settings) return;
  UnregisterHotKey(g_trayWindow, kHotkeyNext);
  UnregisterHotKey(g_trayWindow, kHotkeyPrevious);
  // A combination another program holds fails quietly; the menu still works.
  RegisterHotKey(g_trayWindow, kHotkeyNext, static_cast<UINT>(g_settings->NextModKey),
                 static_cast<UINT>(g_settings->NextKey));
  RegisterHotKey(g_trayWindow, kHotkeyPrevious, static_cast<UINT>(g_settings->PrevModKey),
                 static_cast<UINT>(g_settings->PrevKey));
}

void UpdateHotkeyMenuLabels() {
  if (!g_menu || !g_settings) return;
  std::wstring next = ToWide(HotkeyMenuLabel(true, g_settings->NextModKey, g_settings->NextKey));
  std::wstring prev = ToWide(HotkeyMenuLabel(false, g_settings->PrevModKey, g_settings->PrevKey));
  ModifyMenuW(g_menu, IDM_NEXT, MF_BYCOMMAND | MF_STRING, IDM_NEXT, next.c_str());
  ModifyMenuW(g_menu, IDM_PREVIOUS, MF_BYCOMMAND | MF_STRING, IDM_PREVIOUS, prev.c_str());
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
  g_iconRecord.cbSize = NOTIFYICONDATAW_V1_SIZE;
  g_iconRecord.hWnd = hwnd;
  g_iconRecord.uID = 0;
  g_iconRecord.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  g_iconRecord.uCallbackMessage = WM_TRAYNOTIFY;
  g_iconRecord.hIcon = wc.hIconSm ? wc.hIconSm : wc.hIcon;
  lstrcpynW(g_iconRecord.szTip, name.c_str(), 64);
  AddTrayIcon();
  g_taskbarCreatedMsg = RegisterWindowMessageW(L"TaskbarCreated");

  g_menu = CreatePopupMenu();
  AppendMenuW(g_menu, MF_STRING, IDM_SETTINGS, L"&Settings");
  AppendMenuW(g_menu, MF_STRING, IDM_NEXT, L"");
  AppendMenuW(g_menu, MF_STRING, IDM_PREVIOUS, L"");
  AppendMenuW(g_menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(g_menu, MF_STRING, IDM_HELP, L"&Help");
  AppendMenuW(g_menu, MF_STRING, IDM_ABOUT, L"&About");
  AppendMenuW(g_menu, MF_STRING, IDM_VISIT, L"&Visit Quorvex Software");
  AppendMenuW(g_menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(g_menu, MF_STRING, IDM_EXIT, L"E&xit");
  UpdateHotkeyMenuLabels();
  RegisterTrayHotkeys();
  SetMenuDefaultItem(g_menu, IDM_SETTINGS, FALSE);
  return true;
}

LRESULT CALLBACK TrayWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_DESTROY:
      DeleteTrayIcon();
      KillChangeTimer(hwnd);
      if (g_menu) {
        DestroyMenu(g_menu);
        g_menu = nullptr;
      }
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
