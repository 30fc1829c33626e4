/*
 * Drives the configuration dialog through the tray window and checks what it shows, what OK,
 * Cancel and its other buttons write or open, and the shared flags it leaves behind. Each test
 * seeds the fixture's registry keys and calls Reload so that g_settings is rebuilt from them. It
 * then opens the dialog with WithConfig, whose driver reads and clicks controls with plain Win32
 * messages. Expectations run only after the dialog is gone, against the registry keys, g_settings
 * and globals such as configOpen, pendingColor and the wallpaper bitmap. CountDialogs and the
 * caption walk inspect the live windows directly.
 */
#include <windows.h>
#include <commctrl.h>
#include <uxtheme.h>
#include <vssym32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "app/AppGlobals.h"
#include "app/TrayWindow.h"
#include "imagelist/ImageList.h"
#include "render/Wallpaper.h"
#include "base/Utf.h"
#include "settings/AppSettings.h"
#include "ui/DialogCommon.h"
#include "ui/DialogIds.h"
#include "ui/Dialogs.h"
#include "ui/UiDialogs.h"

namespace {

// Only BST_CHECKED counts, so an indeterminate box reads as unticked.
bool IsChecked(HWND dialog, int id) { return SendDlgItemMessageW(dialog, id, BM_GETCHECK, 0, 0) == BST_CHECKED; }

// Counts visible top-level windows of this process whose text equals the caption. It proves that a
// second request did not create a second dialog.
int CountDialogs(const std::wstring& caption) {
  struct Data {
    std::wstring caption;
    int count = 0;
  } data{caption};
  // The lambda captures nothing, so it converts to the plain callback EnumWindows needs. The
  // counter reaches it through the LPARAM.
  EnumWindows(
      [](HWND hwnd, LPARAM lp) -> BOOL {
        auto* d = reinterpret_cast<Data*>(lp);
        DWORD pid = 0;
        GetWindowThreadProcessId(hwnd, &pid);
        // The process check keeps windows of other programs with the same title out of the count.
        if (pid == GetCurrentProcessId() && IsWindowVisible(hwnd) && WindowTextOf(hwnd) == d->caption) ++d->count;
        // Returning TRUE keeps the enumeration going over every top-level window.
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&data));
  return data.count;
}

class ConfigDialogTest : public ::testing::Test {
 protected:
  ConfigDialogTest() : state("config") {}
  // Opens the dialog with a double click on the tray icon and hands it to
  // `driver`, which must close it.
  void WithConfig(const std::function<void(HWND)>& driver) {
    Drive([] { SendMessageW(g_trayWindow, WM_TRAYNOTIFY, 0, WM_LBUTTONDBLCLK); },
          [&] {
            HWND dialog = WaitForDialog(L"Configure Backlume");
            if (dialog) driver(dialog);
            // A driver that left the dialog open after 3 seconds gets it cancelled here, so Drive
            // can return and the next test starts with no dialog.
            if (dialog && !WaitGone(dialog, 3000)) {
              PostClick(dialog, IDCANCEL);
              WaitGone(dialog);
            }
          });
  }
  // Seeded registry values take effect only through a fresh AppSettings. The old object is deleted
  // first, so nothing may keep a pointer to it across this call.
  void Reload() {
    delete g_settings;
    g_settings = new AppSettings(state.settingsKey.Path());
    g_settings->LoadFromRegistry();
  }
  UiFixtureState state;
};

// A stored PaperOrient of 5 is shown as Fit and written back as 10. With ChangeAtTime 0 the
// interval list is disabled but keeps selection 9. Ticking Run at startup writes both the setting
// and the run entry.
TEST_F(ConfigDialogTest, FitShownForFiveAndStoredAsTenDisabledListKeepsItsIndex) {
  state.settingsKey.SetDword("PaperOrient", 5);
  state.settingsKey.SetDword("ChangeAtTime", 0);
  state.settingsKey.SetDword("ChangeWhen", 9);
  state.settingsKey.SetDword("RunAtStartup", 0);
  Reload();
  // Each starting value is the opposite of the expected one, so a dialog that never opens fails
  // every check.
  bool fit = false, listEnabled = true;
  LRESULT shown = -1;
  WithConfig([&](HWND dialog) {
    fit = IsChecked(dialog, IDC_CFG_FIT);
    listEnabled = IsWindowEnabled(GetDlgItem(dialog, IDC_CFG_CHANGE_WHEN)) != FALSE;
    shown = SendDlgItemMessageW(dialog, IDC_CFG_CHANGE_WHEN, CB_GETCURSEL, 0, 0);
    Click(dialog, IDC_CFG_RUN_STARTUP);
    PostClick(dialog, IDOK);
  });
  EXPECT_TRUE(fit);
  EXPECT_FALSE(listEnabled);
  EXPECT_EQ(shown, 9);
  EXPECT_EQ(state.settingsKey.GetDword("PaperOrient"), 10);
  EXPECT_EQ(state.settingsKey.GetDword("ChangeWhen"), 9);
  EXPECT_EQ(state.settingsKey.GetDword("ChangeAtTime"), 0);
  EXPECT_EQ(state.settingsKey.GetDword("RunAtStartup"), 1);
  // The run entry is the program path wrapped in double quotes.
  EXPECT_EQ(state.runKey.GetString("Backlume"), "\"" + programPath + "\"");
  EXPECT_FALSE(configOpen);
}

// PaperOrient 3 shows as Fill and MultipleMonitors 2 as the third of three entries. Choosing
// Center then writes 0, and entry 1 writes 1, which loads back as kDifferent.
TEST_F(ConfigDialogTest, FillAndTheMonitorChoiceAreShownAndCommitted) {
  state.settingsKey.SetDword("PaperOrient", 3);
  state.settingsKey.SetDword("MultipleMonitors", 2);
  Reload();
  bool fill = false;
  LRESULT mode = -1, count = 0;
  WithConfig([&](HWND dialog) {
    fill = IsChecked(dialog, IDC_CFG_FILL);
    mode = SendDlgItemMessageW(dialog, IDC_CFG_MONITORS, CB_GETCURSEL, 0, 0);
    count = SendDlgItemMessageW(dialog, IDC_CFG_MONITORS, CB_GETCOUNT, 0, 0);
    Click(dialog, IDC_CFG_CENTER);
    // CB_SETCURSEL sends no CBN_SELCHANGE, so the value stored can only come from the selection
    // the dialog reads when OK is pressed.
    SendDlgItemMessageW(dialog, IDC_CFG_MONITORS, CB_SETCURSEL, 1, 0);
    PostClick(dialog, IDOK);
  });
  EXPECT_TRUE(fill);
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(state.settingsKey.GetDword("PaperOrient"), 0);
  EXPECT_EQ(state.settingsKey.GetDword("MultipleMonitors"), 1);
  EXPECT_EQ(g_settings->MultipleMonitors, MonitorMode::kDifferent);
}

// The wallpaper bitmap's size as Windows would load it; {0, 0} while it is
// missing or being replaced.
SIZE WallpaperBitmapSize() {
  BITMAP info{};
  HANDLE bitmap = LoadImageW(nullptr, ToWide(wallpaperBitmapPath).c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
  // A missing or locked file makes LoadImageW fail, which gives the {0, 0} the waits treat as not
  // ready.
  if (!bitmap) return {0, 0};
  GetObjectW(bitmap, sizeof info, &info);
  // Only the dimensions are needed, so the GDI bitmap is freed at once.
  DeleteObject(bitmap);
  return {info.bmWidth, info.bmHeight};
}

// A picture Windows was handed to place goes on showing under a new
// placement by itself; one we composed has to be composed again. Choosing
// Fill, and later a new monitor layout, show the picture on screen again
// without moving on in the list.
TEST_F(ConfigDialogTest, FillAndANewMonitorLayoutComposeThePictureOnScreenAgain) {
  // A 400×100 picture, alone in the playlist, makes each placement show in the bitmap's size.
  const std::string picture = state.folder.Path() + "wide.png";
  ASSERT_TRUE(WritePng(picture, 400, 100));
  ImageList working;
  working.Append(std::vector<std::string>{picture});
  ASSERT_TRUE(working.SaveAs(playlistPath, kFormatPls));
  g_workingList = &working;
  wallpaperBitmapPath = state.folder.Path() + "root_bkpaper.bmp";
  // Starting at -1, the first change lands on entry 0. The closing check of 0 shows that Fill and
  // the new layout did not move on in the list.
  g_settings->IndexOfLastImage = -1;
  // The worker's messages go to the tray window on this thread. The file is
  // read only once the change has ended: an open reader would make its
  // replacement fail.
  auto afterChange = [] {
    // Waits at most 400 × 25 ms = 10 s for changeReady while dispatching this thread's messages.
    // If the flag never sets, the bitmap is read anyway and the size checks fail.
    for (int i = 0; i < 400 && !changeReady; ++i) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      Sleep(25);
    }
    return WallpaperBitmapSize();
  };
  ChangeWallpaper(false, true);
  // Fitting 400×100 into the 1024×768 screen scales by 2.56, so the picture is 1024×256.
  EXPECT_EQ(afterChange().cy, 256) << "fitted, as before";
  WithConfig([&](HWND dialog) {
    Click(dialog, IDC_CFG_FILL);
    PostClick(dialog, IDOK);
  });
  const SIZE filled = afterChange();
  EXPECT_EQ(filled.cx, 1024);
  EXPECT_EQ(filled.cy, 768);

  // The primary screen is 1024×768 at the origin, with a 640×480 screen to its right, so the
  // composed picture spans 1664 pixels.
  const MonitorLayout two{{{0, 0, 1024, 768}, {1024, 0, 1664, 480}}, 0};
  SetMonitorsForTesting(&two);
  // WM_DISPLAYCHANGE carries the colour depth in wParam and the new width and height in lParam.
  SendMessageW(g_trayWindow, WM_DISPLAYCHANGE, 24, MAKELPARAM(1024, 768));
  const SIZE composed = afterChange();
  // The override and g_workingList are cleared before the checks because `working` is a local that
  // ends with this test.
  SetMonitorsForTesting(nullptr);
  g_workingList = nullptr;
  EXPECT_EQ(composed.cx, 1664);
  EXPECT_EQ(g_settings->IndexOfLastImage, 0);
  EXPECT_EQ(state.settingsKey.GetDword("MultipleMonitors"), -1) << "the first choice stays unwritten";
}

// Every caption measured in its control's own font (whatever face stands in
// for the dialog's) against the room the control gives it.
TEST_F(ConfigDialogTest, EveryCaptionFitsItsControl) {
  std::vector<std::wstring> clipped;
  int measured = 0;
  WithConfig([&](HWND dialog) {
    // Walks the dialog's direct children in z-order.
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      wchar_t cls[32] = {};
      GetClassNameW(child, cls, 32);
      const LONG style = GetWindowLongW(child, GWL_STYLE);
      const std::wstring text = WindowTextOf(child);
      const bool button = lstrcmpiW(cls, L"Button") == 0, label = lstrcmpiW(cls, L"Static") == 0;
      if (text.empty() || !(button || label)) continue;
      const LONG type = style & BS_TYPEMASK;
      // Group boxes are skipped.
      if (button && type == BS_GROUPBOX) continue;
      const bool push = button && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON);
      RECT client;
      GetClientRect(child, &client);
      // The room the button control leaves its text, as it lays it out:
      // push buttons draw it inside their frame (the theme's content
      // rectangle when themed, else 2 pixels in), check boxes and radio
      // buttons after a 12-pixel box (at 96 DPI) and half a digit's width,
      // and every button keeps a 1-pixel text margin on each side.
      HDC dc = GetDC(child);
      HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)));
      RECT room = client;
      if (push) {
        RECT content;
        HTHEME theme = GetWindowTheme(child);
        if (theme && SUCCEEDED(GetThemeBackgroundContentRect(theme, dc, BP_PUSHBUTTON, PBS_NORMAL, &client, &content))) {
          room = content;
        } else {
          InflateRect(&room, -2, -2);
        }
      } else if (button) {
        int digit = 0;
        GetCharWidthW(dc, L'0', L'0', &digit);
        room.left += 12 * GetDeviceCaps(dc, LOGPIXELSX) / 96 + 1 + digit / 2;
      }
      if (button) InflateRect(&room, -1, -1);
      const int width = room.right - room.left, height = room.bottom - room.top;
      const bool wraps = label || (style & BS_MULTILINE);
      const UINT flags = DT_CALCRECT | (wraps ? DT_WORDBREAK : DT_SINGLELINE);
      // The width is fixed and the height starts at 0, so DT_CALCRECT wraps at that width and
      // returns the needed height in bottom. A single word wider than the room shows up as right >
      // width.
      RECT need{0, 0, width, 0};
      DrawTextW(dc, text.c_str(), -1, &need, flags);
      int bottom = static_cast<int>(need.bottom);
      if (push && (style & BS_MULTILINE) && text.find(L'\n') == std::wstring::npos) {
        // Wine centres such a caption by its wrapped height but then draws
        // every word on a line of its own; that must fit too.
        std::wstring stacked = text;
        std::replace(stacked.begin(), stacked.end(), L' ', L'\n');
        RECT words{0, 0, width, 0};
        DrawTextW(dc, stacked.c_str(), -1, &words, flags);
        need.right = std::max(need.right, words.right);
        // Example: in a 40-pixel-high button with a 26-pixel wrapped caption, the text starts at
        // (40 − 26) / 2 = 7. Three stacked 13-pixel words then end at 46, which is clipped.
        bottom = std::max(bottom, static_cast<int>((height - need.bottom) / 2 + words.bottom));
      }
      SelectObject(dc, old);
      ReleaseDC(child, dc);
      ++measured;
      // Both dimensions go in the report so that a failure shows by how much the caption
      // overflows.
      if (need.right > width || bottom > height)
        clipped.push_back(text + L": needs " + std::to_wstring(need.right) + L" x " + std::to_wstring(bottom) +
                          L", has " + std::to_wstring(width) + L" x " + std::to_wstring(height));
    }
    PostClick(dialog, IDCANCEL);
  });
  // A floor on the count catches a walk that finds no controls and would otherwise pass with
  // nothing clipped.
  EXPECT_GE(measured, 18);
  for (const std::wstring& c : clipped) ADD_FAILURE() << ToUtf8(c);
}

TEST_F(ConfigDialogTest, OkCommitsEveryControlAndUntickingRunRemovesTheEntry) {
  // The old run entry is seeded before Reload, so the dialog opens with Run at startup ticked, as
  // the click comments expect. Unticking it must delete the entry, not rewrite it.
  state.runKey.SetString("Backlume", "C:\\old\\Backlume.exe");
  Reload();
  WithConfig([&](HWND dialog) {
    Click(dialog, IDC_CFG_CHANGE_STARTUP);   // off -> on
    Click(dialog, IDC_CFG_SHUFFLE);          // on -> off
    Click(dialog, IDC_CFG_SPLASH);           // on -> off
    Click(dialog, IDC_CFG_RUN_STARTUP);      // on -> off
    Click(dialog, IDC_CFG_TILE);
    // The list's index is what gets stored, so entry 12 becomes ChangeWhen 12.
    SendDlgItemMessageW(dialog, IDC_CFG_CHANGE_WHEN, CB_SETCURSEL, 12, 0);
    PostClick(dialog, IDOK);
  });
  EXPECT_EQ(state.settingsKey.GetDword("ChangeAtStartup"), 1);
  EXPECT_EQ(state.settingsKey.GetDword("ShuffleImagelist"), 0);
  EXPECT_EQ(state.settingsKey.GetDword("ShowSplashScreen"), 0);
  EXPECT_EQ(state.settingsKey.GetDword("PaperOrient"), 1);
  EXPECT_EQ(state.settingsKey.GetDword("ChangeWhen"), 12);
  EXPECT_EQ(state.settingsKey.GetDword("RunAtStartup"), 0);
  EXPECT_FALSE(state.runKey.Exists("Backlume"));
  EXPECT_FALSE(g_settings->RunAtStartup);
}

TEST_F(ConfigDialogTest, CancelWritesNothing) {
  WithConfig([&](HWND dialog) {
    Click(dialog, IDC_CFG_CHANGE_STARTUP);
    Click(dialog, IDC_CFG_CENTER);
    Click(dialog, IDC_CFG_CHANGE_AT_TIME);
    PostClick(dialog, IDCANCEL);
  });
  // Zero values means Cancel wrote not even defaults, and g_settings keeps its defaults too.
  EXPECT_EQ(state.settingsKey.ValueCount(), 0u);
  EXPECT_EQ(state.runKey.ValueCount(), 0u);
  EXPECT_FALSE(g_settings->ChangeAtStartup);
  EXPECT_EQ(g_settings->PaperOrient, PaperOrient::kFit);
}

TEST_F(ConfigDialogTest, ChangeWallpaperBoxEnablesTheList) {
  bool afterOff = true, afterOn = false;
  WithConfig([&](HWND dialog) {
    // The box starts ticked, so the first click disables the list and the second enables it again.
    Click(dialog, IDC_CFG_CHANGE_AT_TIME);
    afterOff = IsWindowEnabled(GetDlgItem(dialog, IDC_CFG_CHANGE_WHEN)) != FALSE;
    Click(dialog, IDC_CFG_CHANGE_AT_TIME);
    afterOn = IsWindowEnabled(GetDlgItem(dialog, IDC_CFG_CHANGE_WHEN)) != FALSE;
    PostClick(dialog, IDCANCEL);
  });
  EXPECT_FALSE(afterOff);
  EXPECT_TRUE(afterOn);
}

TEST_F(ConfigDialogTest, SecondDialogIsRefusedWhileOneIsOpen) {
  int countWhileOpen = 0;
  bool flagWhileOpen = false;
  WithConfig([&](HWND dialog) {
    flagWhileOpen = configOpen;
    // Three separate routes each try to open the dialog while it is already open.
    SendMessageW(g_trayWindow, WM_COMMAND, IDM_SETTINGS, 0);
    SendMessageW(g_trayWindow, WM_SHOWCONFIG, 0, 0);
    SendMessageW(g_trayWindow, WM_TRAYNOTIFY, 0, WM_LBUTTONDBLCLK);
    // This gives a second dialog, if one were created, time to appear before the count.
    Sleep(300);
    countWhileOpen = CountDialogs(L"Configure Backlume");
    PostClick(dialog, IDCANCEL);
  });
  EXPECT_TRUE(flagWhileOpen);
  EXPECT_EQ(countWhileOpen, 1);
  EXPECT_FALSE(configOpen);
  // A second start's WM_SHOWCONFIG opens it again once it is closed.
  WithConfig([&](HWND dialog) { PostClick(dialog, IDCANCEL); });
}

TEST_F(ConfigDialogTest, ShutDownAnsweredNoWritesNothingAndStaysOpen) {
  std::wstring question;
  bool open = false;
  WithConfig([&](HWND dialog) {
    Click(dialog, IDC_CFG_CHANGE_STARTUP);
    PostClick(dialog, IDC_CFG_SHUTDOWN);
    question = AnswerMessageBox(L"Are you sure?", IDNO);
    Sleep(100);
    open = IsWindow(dialog) != FALSE;
    PostClick(dialog, IDCANCEL);
  });
  // rfind with position 0 only matches at the start, so this is a prefix test.
  EXPECT_EQ(question.rfind(L"Are you sure you wish to shut down Backlume?", 0), 0u) << question;
  EXPECT_TRUE(open);
  EXPECT_EQ(state.settingsKey.ValueCount(), 0u);
  EXPECT_TRUE(IsWindow(g_trayWindow));
}

TEST_F(ConfigDialogTest, HelpButtonAndF1OpenTheHelpPage) {
  std::wstring fromButton, fromKey, fromRepeats;
  WithConfig([&](HWND dialog) {
    Click(dialog, IDC_CFG_HELP);
    // Each TakeShellOpened call hands over what was recorded since the last call. This is why
    // fromRepeats sees only what the repeated key-downs opened.
    fromButton = TakeShellOpened();
    SetForegroundWindow(dialog);
    // PressKey goes to the focused window, so this waits up to 1 s for the dialog to come to the
    // front.
    for (int i = 0; i < 50 && GetForegroundWindow() != dialog; ++i) Sleep(20);
    PressKey(VK_F1);
    for (int i = 0; i < 100 && fromKey.empty(); ++i) {
      Sleep(20);
      fromKey = TakeShellOpened();
    }
    // Holding F1: the keyboard repeats the key-down with bit 30 set.
    for (int i = 0; i < 3; ++i) SendMessageW(dialog, WM_KEYDOWN, VK_F1, 1 | (1 << 30));
    fromRepeats = TakeShellOpened();
    PostClick(dialog, IDCANCEL);
  });
  EXPECT_NE(fromButton.find(L"Backlume.html#contents"), std::wstring::npos) << fromButton;
  EXPECT_EQ(fromButton.rfind(L"file:", 0), 0u) << fromButton;
  EXPECT_NE(fromKey.find(L"Backlume.html#configuration"), std::wstring::npos) << fromKey;
  EXPECT_EQ(fromRepeats, L"") << "a held F1 opens help once";
}

TEST_F(ConfigDialogTest, ColourPickedThenCancelledKeepsTheOldColour) {
  g_settings->backgroundColor = RGB(0, 0, 0);
  COLORREF shownAfterPick = 0, chooserRemembers = 0;
  WithConfig([&](HWND dialog) {
    PostClick(dialog, IDC_CFG_COLOR);
    HWND chooser = WaitForDialog(L"Color");
    if (!chooser) return;
    // The red, green and blue edit fields of the chooser.
    SetDlgItemInt(chooser, 706, 10, FALSE);
    SetDlgItemInt(chooser, 707, 120, FALSE);
    SetDlgItemInt(chooser, 708, 200, FALSE);
    // Sending IDOK to the colour chooser accepts the values typed into its fields.
    PostMessageW(chooser, WM_COMMAND, IDOK, 0);
    WaitGone(chooser);
    Sleep(100);
    // pendingColor holds the dialog's unsaved choice, while g_settings keeps the colour it had.
    shownAfterPick = pendingColor;
    PostClick(dialog, IDCANCEL);
  });
  // The chooser's structure outlives the dialog, so the last pick stays remembered even after
  // Cancel.
  chooserRemembers = g_chooseColor.rgbResult;
  EXPECT_EQ(shownAfterPick, RGB(10, 120, 200));
  EXPECT_EQ(g_settings->backgroundColor, RGB(0, 0, 0));
  EXPECT_EQ(chooserRemembers, RGB(10, 120, 200));
  // The sentinel is not black, so a dialog that never opened cannot pass.
  COLORREF shownOnReopen = 1;
  WithConfig([&](HWND dialog) {
    shownOnReopen = pendingColor;
    PostClick(dialog, IDCANCEL);
  });
  EXPECT_EQ(shownOnReopen, RGB(0, 0, 0));
}

TEST_F(ConfigDialogTest, FadesInToOpaqueAndOutBeforeClosing) {
  EnableFades(true);
  BYTE alphaOpen = 0, alphaClosing = 255;
  DWORD flags = 0;
  LONG_PTR exStyle = 0;
  WithConfig([&](HWND dialog) {
    // Allows the fade-in to end before the alpha is read.
    Sleep(1000);
    GetLayeredWindowAttributes(dialog, nullptr, &alphaOpen, &flags);
    exStyle = GetWindowLongPtrW(dialog, GWL_EXSTYLE);
    PostClick(dialog, IDOK);
    alphaClosing = LowestAlphaWhileClosing(dialog);
  });
  EXPECT_EQ(alphaOpen, 255);
  EXPECT_TRUE(exStyle & WS_EX_LAYERED);
  EXPECT_TRUE(exStyle & WS_EX_APPWINDOW);
  EXPECT_LT(alphaClosing, 255);
  // Default Fit is committed as 10, as in the first test.
  EXPECT_EQ(state.settingsKey.GetDword("PaperOrient"), 10);
}

TEST_F(ConfigDialogTest, AboutButtonOpensTheAboutBox) {
  std::wstring caption;
  WithConfig([&](HWND dialog) {
    PostClick(dialog, IDC_CFG_ABOUT);
    HWND about = WaitForDialog(L"About Quorvex Software Backlume  v 1.07");
    if (about) {
      caption = WindowTextOf(about);
      PostClick(about, IDOK);
      WaitGone(about);
    }
    PostClick(dialog, IDCANCEL);
  });
  EXPECT_EQ(caption, L"About Quorvex Software Backlume  v 1.07");
  // The about box must clear its flag on close, or a later request would be refused.
  EXPECT_FALSE(aboutOpen);
}

}  // namespace

namespace {

TEST_F(ConfigDialogTest, ADialogThatCouldNotOpenCanBeOpenedAgain) {
  // An owner that is no window: the dialog cannot be created. The tray
  // window marks configOpen before asking, and nothing else would clear it.
  configOpen = true;
  bool openedAnyway = false;
  // This calls RunConfigDialog directly with a bad owner, bypassing the tray window. The driver
  // waits only 2 seconds for a dialog that is not expected.
  Drive([] { RunConfigDialog(reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7FFF0))); },
        [&] {
          // Should the dialog open after all, close it rather than hang.
          if (HWND opened = WaitForDialog(L"Configure Backlume", 2000)) {
            openedAnyway = true;
            PostClick(opened, IDCANCEL);
          }
        });
  // The rest of the test depends on the failure, so ASSERT stops it if the dialog opened.
  ASSERT_FALSE(openedAnyway) << "this test needs a dialog that fails to open";
  EXPECT_FALSE(configOpen);
  bool opened = false;
  // Opening again through the tray proves configOpen was cleared when creation failed.
  WithConfig([&](HWND dialog) {
    opened = true;
    PostClick(dialog, IDCANCEL);
  });
  EXPECT_TRUE(opened);
}

}  // namespace
