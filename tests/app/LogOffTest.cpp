// Log-off and hard ends in the middle of things, with the real Backlume.exe
// under Wine. A log-off is a sent message: it is delivered inside whatever
// the program's user-interface thread is waiting in at that moment.
#include <memory>
#include <vector>

#include "EndToEndSupport.h"

namespace {

constexpr UINT kShowConfig = WM_USER + 2;  // what a second start sends
constexpr UINT kMenuNext = 106;
constexpr UINT kColourButton = 1020;  // the configuration dialog's colour button

class LogOff : public EndToEnd {
 protected:
  // A solid picture as PNG in the test's folder.
  std::string Picture(const std::string& name, int width, int height) {
    const std::string path = pictures.path + name;
    EXPECT_TRUE(WriteSolidPng(path, width, height, 0x60));
    return path;
  }
  void WriteList(const std::vector<std::string>& entries) { WriteUserList(entries); }

  // Starts the program; its tray window once start-up has reached the
  // message loop, else null with the failure recorded.
  HWND StartAndWait(ChildProcess& app) {
    HWND tray = StartFirst(app);
    if (!tray) return nullptr;
    if (WaitForEventLoop(15000)) return tray;
    ADD_FAILURE() << "start-up never reached its message loop";
    return nullptr;
  }
  // Opens the configuration dialog as a second start does; null on time-out.
  static HWND OpenConfiguration(HWND tray) {
    PostMessageW(tray, kShowConfig, 0, 0);
    return WaitForVisibleWindow(L"#32770", L"Configure Backlume", 20000);
  }

  // Starts the program on a list of one big picture and asks for a change;
  // returns the tray window once the worker has the picture (null on
  // failure, with the failure recorded).
  HWND StartChangeOfBigPicture(ChildProcess& app) {
    WriteList({Picture("big.png", 6000, 4000)});
    HWND tray = StartAndWait(app);
    if (!tray) return nullptr;
    PostMessageW(tray, WM_COMMAND, kMenuNext, 0);
    for (int i = 0; i < 200; ++i, Sleep(25))
      if (ReadFile(LogPath()).find("Loading ") != std::string::npos) return tray;
    ADD_FAILURE() << "the change never started";
    return nullptr;
  }

  static DWORD_PTR SendLogOff(HWND tray) {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(tray, WM_QUERYENDSESSION, 0, 0, SMTO_BLOCK, 30000, &result);
    return result;
  }

  // What every log-off must leave: a clean end, the crash flag cleared, the
  // shutdown lines in the log, and no half-written file in the data folder.
  void ExpectCleanEnd(ChildProcess& app, const std::string& listBefore) {
    EXPECT_EQ(app.Wait(30000), 0) << "the program must end, not crash in the code the log-off interrupted";
    EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kSettingsKey, "CrashFlag"), 0);
    EXPECT_TRUE(LinesInOrder(ReadFile(LogPath()), {"Received WM_QUERYENDSESSION", "Unsetting crash flag",
                                                   "Releasing semaphore", "Successfully exiting WinMain()"}));
    EXPECT_EQ(ReadFile(PlaylistPath()), listBefore);
    WIN32_FIND_DATAW found;
    UniqueFind find(FindFirstFileW(ToWide(DataFolder() + "*.tmp*").c_str(), &found));
    EXPECT_FALSE(find) << "a temporary file was left: " << (find ? ToUtf8(found.cFileName) : std::string());
  }

  ScratchFolder pictures{"bl-logoff"};
};

TEST_F(LogOff, WhileTheSaveFailureMessageIsOpen) {
  WriteList({Picture("small.png", 320, 200)});
  const std::string list = ReadFile(PlaylistPath());
  // A folder where the wallpaper bitmap belongs: the save fails and the
  // program says so in a message box, which waits for the user.
  ASSERT_TRUE(CreateDirectoryW(ToWide(BitmapPath()).c_str(), nullptr));
  ChildProcess app;
  HWND tray = StartAndWait(app);
  ASSERT_NE(tray, nullptr);
  PostMessageW(tray, WM_COMMAND, kMenuNext, 0);
  HWND box = WaitForVisibleWindow(L"#32770", L"Backlume Error", 20000);
  ASSERT_NE(box, nullptr) << "the save-failure message never appeared";
  EXPECT_EQ(SendLogOff(tray), 1u);
  ExpectCleanEnd(app, list);
  RemoveDirectoryW(ToWide(BitmapPath()).c_str());
}

TEST_F(LogOff, WhileAChangeIsInTheWorkersHands) {
  ChildProcess app;
  HWND tray = StartChangeOfBigPicture(app);
  ASSERT_NE(tray, nullptr);
  const std::string list = ReadFile(PlaylistPath());
  ASSERT_NE(list.find("big.png"), std::string::npos);
  EXPECT_EQ(SendLogOff(tray), 1u);
  ExpectCleanEnd(app, list);
  // The bitmap is either not there or complete: its size is what its header says.
  std::string bitmap = ReadFile(BitmapPath());
  if (!bitmap.empty()) {
    ASSERT_GE(bitmap.size(), 6u);
    uint32_t declared = static_cast<unsigned char>(bitmap[2]) | static_cast<unsigned char>(bitmap[3]) << 8 |
                        static_cast<unsigned char>(bitmap[4]) << 16 | static_cast<uint32_t>(static_cast<unsigned char>(bitmap[5])) << 24;
    EXPECT_EQ(declared, bitmap.size());
  }
}

// The configuration dialog's OK applies a newly picked desktop colour, and
// SetSysColors sends WM_SYSCOLORCHANGE to every top-level window and waits
// for each. This window is one of those: when armed, it answers by logging
// the program off, so the log-off lands inside the OK's own handling.
// (Windows also broadcasts WM_SETTINGCHANGE from the OK's
// SystemParametersInfo call; Wine does not.)
class LogOffOnSettingChange {
 public:
  explicit LogOffOnSettingChange(HWND tray) : tray_(tray) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"bl-logoff-on-setting-change";
    RegisterClassW(&wc);
    window_ = CreateWindowExW(0, wc.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                              wc.hInstance, nullptr);
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~LogOffOnSettingChange() { DestroyWindow(window_); }
  void Arm() { armed_ = true; }
  bool Fired() const { return fired_; }
  DWORD_PTR Result() const { return result_; }
  // Waits for the process, answering sent messages meanwhile.
  void PumpUntilEnded(ChildProcess& app, DWORD ms) {
    for (DWORD waited = 0; waited < ms && app.Running(); waited += 20) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      Sleep(20);
    }
  }

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<LogOffOnSettingChange*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if ((msg == WM_SYSCOLORCHANGE || msg == WM_SETTINGCHANGE) && self && self->armed_ && !self->fired_) {
      self->fired_ = true;
      SendMessageTimeoutW(self->tray_, WM_QUERYENDSESSION, 0, 0, SMTO_BLOCK, 30000, &self->result_);
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  HWND tray_;
  HWND window_ = nullptr;
  bool armed_ = false;
  bool fired_ = false;
  DWORD_PTR result_ = 0;
};

TEST_F(LogOff, WhileTheConfigurationDialogsOkIsBeingHandled) {
  WriteList({Picture("small.png", 320, 200)});
  const std::string list = ReadFile(PlaylistPath());
  ChildProcess app;
  HWND tray = StartAndWait(app);
  ASSERT_NE(tray, nullptr);
  // The OK stores the colour for the desktop; later processes of this prefix
  // must start with the one they had.
  const std::string colourBefore = GetString(HKEY_CURRENT_USER, "Control Panel\\Colors", "Background");
  LogOffOnSettingChange trigger(tray);
  HWND dialog = OpenConfiguration(tray);
  ASSERT_NE(dialog, nullptr);
  // A new desktop colour, picked in the colour chooser (its red, green and
  // blue fields).
  PostMessageW(dialog, WM_COMMAND, kColourButton, 0);
  HWND chooser = WaitForVisibleWindow(L"#32770", L"Color", 20000);
  ASSERT_NE(chooser, nullptr);
  SetDlgItemInt(chooser, 706, 10, FALSE);
  SetDlgItemInt(chooser, 707, 120, FALSE);
  SetDlgItemInt(chooser, 708, 200, FALSE);
  PostMessageW(chooser, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(WaitUntilGone(L"#32770", L"Color", 10000));
  trigger.Arm();
  PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  trigger.PumpUntilEnded(app, 30000);
  EXPECT_TRUE(trigger.Fired()) << "the OK never restored the desktop colour";
  EXPECT_EQ(trigger.Result(), 1u);
  ExpectCleanEnd(app, list);
  EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kSettingsKey, "PaperOrient"), 10) << "the OK's settings were saved";
  EXPECT_EQ(GetString(HKEY_CURRENT_USER, "Control Panel\\Colors", "Background"), "10 120 200");
  SetString(HKEY_CURRENT_USER, "Control Panel\\Colors", "Background", colourBefore);
}

// A log-off while the image selection dialog decodes a preview on its own
// thread: the thread is stopped before the program ends.
TEST_F(LogOff, WhileTheImageSelectionDialogDecodesAPreview) {
  constexpr int kSelectImagesButton = 1014, kImageList = 1103;
  WriteList({Picture("big.png", 6000, 4000)});
  const std::string list = ReadFile(PlaylistPath());
  ChildProcess app;
  HWND tray = StartAndWait(app);
  ASSERT_NE(tray, nullptr);
  HWND config = OpenConfiguration(tray);
  ASSERT_NE(config, nullptr);
  PostMessageW(config, WM_COMMAND, kSelectImagesButton, 0);
  HWND images = WaitForVisibleWindow(L"#32770", L"Select Images", 20000);
  ASSERT_NE(images, nullptr);
  HWND box = GetDlgItem(images, kImageList);
  SendMessageW(box, LB_SETSEL, TRUE, 0);
  SendMessageW(images, WM_COMMAND, MAKEWPARAM(kImageList, LBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
  Sleep(200);  // the decode under way: it takes several times as long
  EXPECT_EQ(SendLogOff(tray), 1u);
  ExpectCleanEnd(app, list);
  EXPECT_TRUE(LinesInOrder(ReadFile(LogPath()),
                           {"Received WM_QUERYENDSESSION", "Stopped the preview decoder", "Releasing semaphore"}));
}

TEST_F(LogOff, AHardEndDuringAChangeIsOfferedForReportAtTheNextStart) {
  ChildProcess app;
  HWND tray = StartChangeOfBigPicture(app);
  ASSERT_NE(tray, nullptr);
  EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kSettingsKey, "CrashFlag"), 1) << "set while the worker decodes";
  app.Kill();
  ASSERT_NE(app.Wait(5000), -1);

  SetDword(HKEY_CURRENT_USER, kSettingsKey, "ShowErrorReport", 1);
  ChildProcess next;
  ASSERT_TRUE(next.Start(BacklumeExePath(), ""));
  HWND offer = WaitForVisibleWindow(L"#32770", L"Abnormal shutdown", 20000);
  ASSERT_NE(offer, nullptr) << "the crash in the middle of the change went unnoticed";
  PostMessageW(offer, WM_COMMAND, IDCANCEL, 0);
  tray = WaitForWindow(kClass, kClass, 20000);
  ASSERT_NE(tray, nullptr);
  PostMessageW(tray, WM_COMMAND, 100, 0);  // Exit
  EXPECT_EQ(next.Wait(15000), 0);
}

}  // namespace
