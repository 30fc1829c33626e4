// The real Backlume.exe under Wine holds a scheduled change back while a
// window covers the whole desktop, and makes it once the window has gone.
#include <vector>

#include "CoverWindow.h"
#include "EndToEndSupport.h"

namespace {

// What the program handed to Windows, as stored for the user. (Wine answers
// SPI_GETDESKWALLPAPER from a copy each process reads once.)
std::string DesktopWallpaper() { return GetString(HKEY_CURRENT_USER, "Control Panel\\Desktop", "Wallpaper"); }

int Occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// Keeps the test's own window answering while it waits.
bool PumpUntilTrue(const std::function<bool()>& done, DWORD ms) {
  for (DWORD waited = 0;; waited += 50) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    if (done()) return true;
    if (waited >= ms) return false;
    Sleep(50);
  }
}

class QuietEndToEnd : public EndToEnd {
 protected:
  void SetUp() override {
    EndToEnd::SetUp();
    std::vector<std::string> entries;
    for (int i = 1; i <= 2; ++i) {
      entries.push_back(pictures.path + "p" + std::to_string(i) + ".png");
      ASSERT_TRUE(WriteSolidPng(entries.back(), 320, 200, static_cast<unsigned char>(0x40 * i)));
    }
    WriteUserList(entries);
    // The 15-second option: a change is due at every tick.
    SetDword(HKEY_CURRENT_USER, kSettingsKey, "ChangeAtTime", 1);
    SetDword(HKEY_CURRENT_USER, kSettingsKey, "ChangeWhen", 0);
  }
  void TearDown() override {
    if (cover) DestroyWindow(cover);
    EndToEnd::TearDown();
  }

  // A borderless window over the whole virtual desktop, as a game or a
  // slide show has.
  void CoverTheDesktop() {
    cover = CreateCoverWindow(GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                              GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN));
    ASSERT_NE(cover, nullptr);
    SetForegroundWindow(cover);
    ASSERT_TRUE(PumpUntilTrue([this] { return GetForegroundWindow() == cover; }, 5000));
  }

  ScratchFolder pictures{"bl-quiet"};
  HWND cover = nullptr;
};

TEST_F(QuietEndToEnd, ScheduledChangeWaitsForAFullScreenWindowThenHappensOnce) {
  const std::string before = DesktopWallpaper();
  CoverTheDesktop();
  ChildProcess app;
  ASSERT_NE(StartFirst(app), nullptr);
  ASSERT_TRUE(WaitForEventLoop(15000));
  SetForegroundWindow(cover);
  ASSERT_TRUE(PumpUntilTrue([this] { return GetForegroundWindow() == cover; }, 5000));

  const std::string postponed = "Scheduled change postponed: the user is busy";
  ASSERT_TRUE(PumpUntilTrue([&] { return ReadFile(LogPath()).find(postponed) != std::string::npos; }, 25000))
      << ReadFile(LogPath());
  // One more tick comes and goes while the window stays.
  PumpUntilTrue([] { return false; }, 16000);
  std::string log = ReadFile(LogPath());
  EXPECT_EQ(Occurrences(log, "Wallpaper set: "), 0) << log;
  EXPECT_EQ(Occurrences(log, postponed), 1) << "logged when the wait starts, not at every tick";
  EXPECT_EQ(DesktopWallpaper(), before);

  DestroyWindow(cover);
  cover = nullptr;
  ASSERT_TRUE(PumpUntilTrue([] { return Occurrences(ReadFile(LogPath()), "Wallpaper set: ") >= 1; }, 25000))
      << ReadFile(LogPath());
  log = ReadFile(LogPath());
  EXPECT_TRUE(LinesInOrder(log, {postponed, "Making the postponed scheduled change", "Loading ", "Wallpaper set: "}));
  EXPECT_EQ(Occurrences(log, "Wallpaper set: "), 1) << "two missed ticks make one change";
  EXPECT_NE(DesktopWallpaper(), before);
  EXPECT_EQ(DesktopWallpaper(), BitmapPath());
}

TEST_F(QuietEndToEnd, BatterySaverBoxStartsOffAndOkStoresIt) {
  constexpr int kBatterySaverBox = 1060;
  ChildProcess app;
  HWND tray = StartFirst(app);
  ASSERT_NE(tray, nullptr);
  ASSERT_TRUE(WaitForEventLoop(15000));
  PostMessageW(tray, WM_USER + 2, 0, 0);  // what a second start sends
  HWND dialog = WaitForVisibleWindow(L"#32770", L"Configure Backlume", 20000);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(IsDlgButtonChecked(dialog, kBatterySaverBox), static_cast<UINT>(BST_UNCHECKED));
  SendDlgItemMessageW(dialog, kBatterySaverBox, BM_CLICK, 0, 0);
  PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(WaitUntilGone(L"#32770", L"Configure Backlume", 10000));
  EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kSettingsKey, "NoChangeOnBatterySaver"), 1);
}

}  // namespace
