/*
 * Drives the splash screen and the About box on the real tray window and checks what the user
 * sees. Each test runs the modal call on the test thread through Drive. A second thread finds the
 * window, samples its size, region, layering and text, and then lets it close or closes it.
 * UiFixtureState gives each fixture its own settings and temporary folder, and EnableFades turns
 * fades on for the tests that measure them.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "UiTestSupport.h"
#include "app/AppGlobals.h"
#include "app/TrayWindow.h"
#include "base/Utf.h"
#include "ui/CreditsModel.h"
#include "ui/DialogIds.h"
#include "ui/Dialogs.h"
#include "ui/Hyperlink.h"
#include "ui/UiDialogs.h"

namespace {

// The splash has no caption: it is this process's captionless dialog.
HWND WaitForSplash() {
  // Polls up to 250 rounds of 20 ms, about five seconds, because the splash appears only after
  // RunSplashScreen has started on the other thread.
  for (int i = 0; i < 250; ++i) {
    HWND found = nullptr;
    EnumWindows(
        [](HWND hwnd, LPARAM lp) -> BOOL {
          DWORD pid = 0;
          GetWindowThreadProcessId(hwnd, &pid);
          wchar_t cls[16] = {};
          GetClassNameW(hwnd, cls, 16);
          // A window matches only if all four hold: this process, the dialog class, an empty
          // caption and a splash picture control.
          if (pid == GetCurrentProcessId() && lstrcmpW(cls, L"#32770") == 0 && GetWindowTextLengthW(hwnd) == 0 &&
              GetDlgItem(hwnd, IDC_SPLASH_PICTURE)) {
            *reinterpret_cast<HWND*>(lp) = hwnd;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    if (found) return found;
    Sleep(20);
  }
  return nullptr;
}

class SplashTest : public ::testing::Test {
 protected:
  SplashTest() : state("splash") {}
  UiFixtureState state;
};

TEST_F(SplashTest, PictureSizedRoundedFadingAndClosedOnItsTimer) {
  // The picture goes into the fixture's folder, and the window is then expected at exactly its 400
  // x 300 size.
  ASSERT_TRUE(WritePng(state.folder.Path() + "splash.png", 400, 300));
  EnableFades(true);
  RECT rect = {};
  RECT regionBox = {};
  int regionType = ERROR;
  BYTE alpha = 0;
  LONG_PTR exStyle = 0;
  auto start = std::chrono::steady_clock::now();
  Drive([] { RunSplashScreen(g_trayWindow); },
        [&] {
          HWND splash = WaitForSplash();
          if (!splash) return;
          Sleep(800);  // inside the steady stretch
          GetWindowRect(splash, &rect);
          HRGN region = CreateRectRgn(0, 0, 0, 0);
          regionType = GetWindowRgn(splash, region);
          GetRgnBox(region, &regionBox);
          DeleteObject(region);
          DWORD flags = 0;
          GetLayeredWindowAttributes(splash, nullptr, &alpha, &flags);
          exStyle = GetWindowLongPtrW(splash, GWL_EXSTYLE);
        });
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(rect.right - rect.left, 400);
  EXPECT_EQ(rect.bottom - rect.top, 300);
  EXPECT_EQ(regionType, COMPLEXREGION);  // rounded corners
  // The rounded region's box reaches the picture's edges (Wine leaves the
  // last row and column out of round-rectangle regions).
  EXPECT_NEAR(regionBox.right, 400, 1);
  EXPECT_NEAR(regionBox.bottom, 300, 1);
  // 254 is the opacity expected during the steady stretch; SplashLastAlpha then reports 0 once the
  // fade-out has run.
  EXPECT_EQ(alpha, 254);
  EXPECT_EQ(exStyle, WS_EX_LAYERED);
  EXPECT_EQ(SplashLastAlpha(), 0);
  // The splash closes on its own timer, so the run lasts about two seconds at least; the upper
  // bound catches a splash that never closes.
  EXPECT_GE(seconds, 1.9);
  EXPECT_LT(seconds, 10.0);
}

TEST_F(SplashTest, WithoutLayeredWindowsOrPictureItStillClosesOnItsTimer) {
  auto start = std::chrono::steady_clock::now();
  // Starting at -1 leaves the layered bit set, so the test also fails if the splash is never
  // found.
  LONG_PTR exStyle = -1;
  Drive([] { RunSplashScreen(g_trayWindow); },
        [&] {
          if (HWND splash = WaitForSplash()) exStyle = GetWindowLongPtrW(splash, GWL_EXSTYLE);
        });
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(exStyle & WS_EX_LAYERED, 0);
  // -1 means no opacity was ever applied, since this fixture leaves fades off.
  EXPECT_EQ(SplashLastAlpha(), -1);
  EXPECT_GE(seconds, 1.9);
  EXPECT_LT(seconds, 10.0);
}

class AboutTest : public ::testing::Test {
 protected:
  AboutTest() : state("about") {}
  UiFixtureState state;
};

// Non-black pixels in the credits panel: stars and text are drawn.
int LitPixels(HWND panel) {
  RECT rc;
  GetClientRect(panel, &rc);
  HDC screen = GetDC(panel);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = rc.right;
  // A negative height makes the DIB top-down, so the pixels run row by row from the top.
  info.bmiHeader.biHeight = -rc.bottom;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, dib);
  BitBlt(memory, 0, 0, rc.right, rc.bottom, screen, 0, 0, SRCCOPY);
  // Makes the BitBlt finish before the bits are read.
  GdiFlush();
  int lit = 0;
  const DWORD* p = static_cast<const DWORD*>(bits);
  for (int i = 0; i < rc.right * rc.bottom; ++i)
    if ((p[i] & 0xFFFFFF) != 0) ++lit;
  SelectObject(memory, old);
  DeleteObject(dib);
  DeleteDC(memory);
  ReleaseDC(panel, screen);
  return lit;
}

TEST_F(AboutTest, OpensFromTheTrayMenuAnimatesLinksAndStaysSingle) {
  EnableFades(true);
  std::wstring caption;
  bool flag = false, linkProp = false;
  int lit = 0, boxes = 0;
  BYTE alpha = 0;
  Drive([] { SendMessageW(g_trayWindow, WM_COMMAND, IDM_ABOUT, 0); },
        [&] {
          HWND about = WaitForDialog(L"About Quorvex Software Backlume  v 1.07");
          if (!about) return;
          caption = WindowTextOf(about);
          // aboutOpen is read while the box is up; after Drive the test checks that it was cleared
          // on close.
          flag = aboutOpen;
          Sleep(800);
          linkProp = GetPropW(GetDlgItem(about, IDC_ABOUT_LINK), kPropFromStatic) != nullptr;
          lit = LitPixels(GetDlgItem(about, IDC_ABOUT_CREDITS));
          // A second request while the box is open must not open another one; the enumeration
          // below counts windows with this caption and expects one.
          SendMessageW(g_trayWindow, WM_COMMAND, IDM_ABOUT, 0);  // a second request
          Sleep(200);
          EnumWindows(
              [](HWND hwnd, LPARAM lp) -> BOOL {
                if (WindowTextOf(hwnd) == L"About Quorvex Software Backlume  v 1.07") ++*reinterpret_cast<int*>(lp);
                return TRUE;
              },
              reinterpret_cast<LPARAM>(&boxes));
          HWND link = GetDlgItem(about, IDC_ABOUT_LINK);
          // The link click goes through the UI's shell-open hook, which the support code records
          // for TakeShellOpened.
          PostMessageW(about, WM_COMMAND, MAKEWPARAM(IDC_ABOUT_LINK, STN_CLICKED), reinterpret_cast<LPARAM>(link));
          Sleep(100);
          PostClick(about, IDOK);
          // Samples the layered alpha while the box closes after OK; any value under 255 shows
          // that a fade ran.
          alpha = LowestAlphaWhileClosing(about);
        });
  EXPECT_EQ(caption, L"About Quorvex Software Backlume  v 1.07");
  EXPECT_TRUE(flag);
  EXPECT_FALSE(aboutOpen);
  EXPECT_TRUE(linkProp);
  EXPECT_GT(lit, 20);
  EXPECT_EQ(boxes, 1);
  EXPECT_LT(alpha, 255);
  EXPECT_EQ(AboutLastOpacity(), 0);
  EXPECT_EQ(TakeShellOpened(), ToWide(kMakerWebSite));
}

TEST(Credits, OurGeneratorIsTheRuntimes) {
  // CrtRandom seeded with the same number must give the same 20 values as the runtime's rand.
  srand(69);
  backlume::CrtRandom ours(69);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(rand(), ours.Next()) << i;
}

}  // namespace
