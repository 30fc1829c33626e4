#include <windows.h>
#include <commdlg.h>

#include <iterator>
#include <string>
#include <vector>

#include "app/AppGlobals.h"
#include "base/Utf.h"
#include "base/WinOwners.h"
#include "diag/Logger.h"
#include "imagelist/ImageList.h"
#include "imagelist/Playlist.h"
#include "net/HttpPosts.h"
#include "render/Wallpaper.h"
#include "render/WallpaperRules.h"
#include "settings/AppSettings.h"
#include "ui/DialogCommon.h"
#include "ui/DialogHost.h"
#include "ui/DialogIds.h"
#include "ui/Dialogs.h"
#include "ui/Hyperlink.h"
#include "ui/KeyNames.h"
#include "ui/PlacementRadios.h"
#include "ui/Resource.h"
#include "ui/UiDialogs.h"

namespace {

struct ConfigState {
  HWND window = nullptr;
  DialogFade fade;
  DialogToolTips toolTips;
};
ConfigState g_config;

const ToolTipText kToolTips[] = {
    {IDC_CFG_SELECT_IMAGES, L"Click to select images to use as wallpaper"},
    {IDC_CFG_UPDATES, L"Click to check for a newer version of Backlume"},
    {IDC_CFG_SHUFFLE, L"Shuffle the list of wallpaper images"},
    {IDC_CFG_CHANGE_STARTUP, L"Click to change wallpapers every time you start Backlume"},
    {IDC_CFG_CHANGE_AT_TIME, L"Check to select a specific time to change wallpaper"},
    {IDC_CFG_CHANGE_WHEN, L"Select a time to change wallpaper"},
    {IDC_CFG_BATTERY_SAVER, L"Skip timed changes while the computer saves battery"},
    {IDC_CFG_FIT, L"Fits your images to your screen while retaining the picture's original proportions"},
    {IDC_CFG_STRETCH, L"Stretch the wallpaper to fit the screen"},
    {IDC_CFG_CENTER, L"Center the wallpaper on the screen"},
    {IDC_CFG_TILE, L"Tile the wallpaper across the screen"},
    {IDC_CFG_COLOR, L"Select a background color"},
    {IDC_CFG_SPLASH, L"Show Backlume logo when starting the program"},
    {IDC_CFG_RUN_STARTUP, L"Automatically runs Backlume when your computer is started"},
    {IDOK, L"Save all changes and continue using Backlume"},
    {IDCANCEL, L"Discard changes and continue using Backlume"},
    {IDC_CFG_SHUTDOWN, L"Save all changes and close Backlume"},
    {IDC_CFG_HELP, L"Click to get help on using Backlume"},
    {IDC_CFG_ABOUT, L"About Backlume"},
    {IDC_CFG_FILL, L"Fills your screen with the image, keeping its proportions and cropping what does not fit"},
    {IDC_CFG_MONITORS, L"Select what your monitors show when you have more than one"},
};

// In the order of MonitorMode's stored values.
const wchar_t* const kMonitorModeTexts[] = {
    L"Same picture on each",
    L"Different picture on each",
    L"One picture across all",
};

bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
void Check(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }

void OnInit(HWND dialog) {
  AppSettings& s = *g_settings;
  PostMessageW(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(ProgramIcon()));
  configOpen = true;
  g_config.window = dialog;
  InstallKeyForwardHook(dialog);
  g_config.fade = {};
  if (DialogFade::Available()) {
    g_config.fade.StartIn(dialog, WS_EX_LAYERED | WS_EX_APPWINDOW);
  } else {
    SetWindowLongPtrW(dialog, GWL_EXSTYLE, WS_EX_APPWINDOW);
  }

  Check(dialog, IDC_CFG_CHANGE_STARTUP, s.ChangeAtStartup);
  Check(dialog, IDC_CFG_CHANGE_AT_TIME, s.ChangeAtTime);
  EnableWindow(GetDlgItem(dialog, IDC_CFG_CHANGE_WHEN), s.ChangeAtTime);
  Check(dialog, IDC_CFG_SHUFFLE, s.ShuffleImagelist != 0);
  Check(dialog, IDC_CFG_RUN_STARTUP, s.RunAtStartup);
  Check(dialog, IDC_CFG_SPLASH, s.ShowSplashScreen);
  Check(dialog, IDC_CFG_BATTERY_SAVER, s.NoChangeOnBatterySaver);

  Check(dialog, PlacementRadioFor(s.PaperOrient), true);

  pendingColor = s.backgroundColor;

  HWND when = GetDlgItem(dialog, IDC_CFG_CHANGE_WHEN);
  for (const std::string& text : s.changeWhenTexts)
    SendMessageW(when, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ToWide(text).c_str()));
  SendMessageW(when, CB_SETCURSEL, s.ChangeWhen, 0);

  HWND monitors = GetDlgItem(dialog, IDC_CFG_MONITORS);
  for (const wchar_t* text : kMonitorModeTexts) SendMessageW(monitors, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  SendMessageW(monitors, CB_SETCURSEL, static_cast<WPARAM>(KnownMonitorMode(s.MultipleMonitors)), 0);

  g_config.toolTips.Create(dialog, kToolTips);
}

// What OK and "Shut down" both write. True when the pictures on screen must
// be composed again: Windows re-places a picture it was handed for a new
// placement by itself, but not one we composed.
bool CommitControls(HWND dialog) {
  AppSettings& s = *g_settings;
  const PaperOrient oldOrient = s.PaperOrient;
  const MonitorMode oldMode = s.MultipleMonitors;
  s.ChangeAtStartup = Checked(dialog, IDC_CFG_CHANGE_STARTUP);
  s.ChangeAtTime = Checked(dialog, IDC_CFG_CHANGE_AT_TIME);
  LRESULT when = SendDlgItemMessageW(dialog, IDC_CFG_CHANGE_WHEN, CB_GETCURSEL, 0, 0);
  if (when >= 0 && when < kChangeWhenCount) s.ChangeWhen = static_cast<int32_t>(when);
  s.ShuffleImagelist = Checked(dialog, IDC_CFG_SHUFFLE) ? 1 : 0;
  s.ShowSplashScreen = Checked(dialog, IDC_CFG_SPLASH);
  s.NoChangeOnBatterySaver = Checked(dialog, IDC_CFG_BATTERY_SAVER);
  s.PaperOrient = PlacementFromRadios([dialog](int id) { return Checked(dialog, id); }, s.PaperOrient);
  LRESULT mode = SendDlgItemMessageW(dialog, IDC_CFG_MONITORS, CB_GETCURSEL, 0, 0);
  if (mode >= 0 && mode < static_cast<LRESULT>(std::size(kMonitorModeTexts))) s.MultipleMonitors = static_cast<MonitorMode>(mode);

  if (Checked(dialog, IDC_CFG_RUN_STARTUP)) {
    // Quoted as the installer writes it: unquoted, a path with spaces (under
    // C:\Program Files) is open to another program at "C:\Program.exe".
    AddStartupEntry("\"" + programPath + "\"", "Backlume");
    s.RunAtStartup = true;
  } else {
    RemoveStartupEntry("Backlume");
    s.RunAtStartup = false;
  }

  // WriteDesktopValues applies the colour to the desktop along with the
  // placement values.
  s.backgroundColor = pendingColor;
  WriteDesktopValues();
  SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, nullptr, SPIF_SENDWININICHANGE);
  s.SaveToRegistry();

  const size_t monitorCount = EnumerateMonitors().monitors.size();
  const bool placementChanged = KnownPaperOrient(oldOrient) != KnownPaperOrient(s.PaperOrient) &&
                                (ComposesDesktop(oldOrient, monitorCount) || ComposesDesktop(s.PaperOrient, monitorCount));
  const bool modeChanged = monitorCount > 1 && KnownMonitorMode(oldMode) != KnownMonitorMode(s.MultipleMonitors);
  return placementChanged || modeChanged;
}

void OnOk(HWND dialog) {
  const bool recompose = CommitControls(dialog);
  // Committing broadcasts the new desktop settings; a log-off delivered
  // meanwhile has shut the program down and destroyed this dialog with its
  // owner.
  if (programEnding) return;
  if (g_workingList) ReloadPlayOrder(*g_workingList, playlistPath, g_settings->ShuffleImagelist, g_settings->LastSeed);
  TheDialogHost().ScheduleChanged();
  if (recompose) ReapplyWallpaper(true);
  CloseWithFade(dialog, g_config.fade, IDOK);
}

void OnShutDown(HWND dialog) {
  int answer = MessageBoxW(dialog,
                           L"Are you sure you wish to shut down Backlume?\n\n"
                           L"Backlume cannot change your wallpaper when it is shut down.\n\n"
                           L"If you wish to keep using Backlume but only want to close this\n"
                           L"configuration window, answer \"No\" and then click \"OK\" instead.",
                           L"Are you sure?", MB_YESNO | MB_ICONQUESTION);
  if (answer != IDYES) return;
  CommitControls(dialog);
  if (g_trayWindow) DestroyWindow(g_trayWindow);
  EndDialog(dialog, IDC_CFG_SHUTDOWN);
}

void OnChooseColour(HWND dialog) {
  // Owned by this dialog while it shows, so the dialog cannot be used
  // behind it; the record otherwise keeps its last colour and custom colours.
  HWND previousOwner = g_chooseColor.hwndOwner;
  g_chooseColor.hwndOwner = dialog;
  BOOL chosen = ChooseColorW(&g_chooseColor);
  g_chooseColor.hwndOwner = previousOwner;
  if (chosen) {
    pendingColor = g_chooseColor.rgbResult;
    RedrawWindow(GetDlgItem(dialog, IDC_CFG_SWATCH), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  } else if (CommDlgExtendedError() != 0) {
    MessageBoxW(dialog, L"Error with dialog selection!", L"Error", MB_OK);
  }
}

// Control 1022 is owner-drawn: its black frame, and inside it, inset by two
// pixels, the pending colour. Drawing it in WM_DRAWITEM (rather than over the
// dialog's window DC) keeps it right through every repaint of the dialog.
void DrawSwatch(const DRAWITEMSTRUCT& item) {
  RECT rc = item.rcItem;
  FrameRect(item.hDC, &rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  InflateRect(&rc, -1, -1);
  FillRect(item.hDC, &rc, GetSysColorBrush(COLOR_3DFACE));
  InflateRect(&rc, -1, -1);
  UniqueBrush brush(CreateSolidBrush(pendingColor));
  FillRect(item.hDC, &rc, brush.Get());
}

INT_PTR CALLBACK ConfigDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      OnInit(dialog);
      return TRUE;
    case WM_DRAWITEM: {
      auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      if (item->CtlID != IDC_CFG_SWATCH) return FALSE;
      DrawSwatch(*item);
      return TRUE;
    }
    case WM_TIMER:
      if (wParam == FADE_TIMER_ID) g_config.fade.OnTimer(dialog, IDOK);
      return TRUE;
    case WM_KEYDOWN:
      if (wParam == VK_F1 && !IsAutoRepeat(lParam)) ShowHelp(dialog, 4);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          if (!backlume::IsFadingOut(g_config.fade.state)) OnOk(dialog);
          return TRUE;
        case IDCANCEL:
          if (!backlume::IsFadingOut(g_config.fade.state)) CloseWithFade(dialog, g_config.fade, IDCANCEL);
          return TRUE;
        case IDC_CFG_SHUTDOWN:
          OnShutDown(dialog);
          return TRUE;
        case IDC_CFG_CHANGE_AT_TIME:
          EnableWindow(GetDlgItem(dialog, IDC_CFG_CHANGE_WHEN), Checked(dialog, IDC_CFG_CHANGE_AT_TIME));
          return TRUE;
        case IDC_CFG_SELECT_IMAGES:
          RemoveKeyForwardHook();
          RunImageSelectDialog(dialog);
          InstallKeyForwardHook(dialog);
          return TRUE;
        case IDC_CFG_HOTKEYS:
          RunHotkeyDialog(dialog);
          return TRUE;
        case IDC_CFG_ABOUT:
          if (!aboutOpen) RunAboutBox(dialog);
          return TRUE;
        case IDC_CFG_HELP:
          ShowHelp(dialog, 0);
          return TRUE;
        case IDC_CFG_COLOR:
          OnChooseColour(dialog);
          return TRUE;
        case IDC_CFG_UPDATES:
          CheckForUpdates(dialog);
          return TRUE;
      }
      break;
    case WM_DESTROY:
      configOpen = false;
      RemoveKeyForwardHook();
      g_config.toolTips.Destroy();
      g_config.window = nullptr;
      return FALSE;
  }
  return FALSE;
}

}  // namespace

void RunConfigDialog(HWND owner) {
  // One dialog at a time. configOpen may already be set by a caller that
  // marks it before opening, so the dialog's own window decides.
  if (g_config.window) return;
  if (g_settings && !programEnding &&
      DialogBoxParamW(UiInstance(), MAKEINTRESOURCEW(IDD_CONFIG), owner, ConfigDialogProc, 0) == -1)
    BL_LOG(LOG_INFO, "DialogBoxParam(IDD_CONFIG) failed: error " + std::to_string(GetLastError()));
  // The callers mark configOpen before asking; whether the dialog ran, never
  // opened or failed to, the next request must be able to open it again.
  configOpen = false;
}

HWND ConfigDialogWindow() { return g_config.window; }
