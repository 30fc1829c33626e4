/*
 * Shared plumbing for the UI tests. A global test environment creates the real tray window once
 * with default settings. It also installs hooks so shell opens are recorded instead of run and
 * wallpaper message boxes answer themselves. Each fixture's UiFixtureState moves settings, the Run
 * key, the desktop keys and the program paths into its own registry keys and temporary folder, and
 * restores the defaults when it ends. The other helpers let a second thread find dialogs by
 * caption, read text, click buttons and watch fades while the test thread waits in a modal call
 * started through Drive.
 */
#include "UiTestSupport.h"

#include <shellapi.h>
#include <wincodec.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "app/AppGlobals.h"
#include "app/TrayWindow.h"
#include "base/FileUtil.h"
#include "base/Utf.h"
#include "base/WinOwners.h"
#include "render/Wallpaper.h"
#include "settings/AppSettings.h"
#include "support/WicPng.h"
#include "ui/DialogCommon.h"
#include "ui/Dialogs.h"

namespace {

std::mutex g_shellMutex;
std::wstring g_shellOpened;

// The UI thread calls this while the test thread may call TakeShellOpened, hence the mutex;
// several opens in one test are joined with |.
void RecordShellOpen(HWND, const std::wstring& target) {
  std::lock_guard<std::mutex> lock(g_shellMutex);
  if (!g_shellOpened.empty()) g_shellOpened += L"|";
  g_shellOpened += target;
}

// Answers IDOK without showing anything, so a wallpaper message box does not stop a test.
int NoWallpaperMessageBox(HWND, const std::string&, const std::string&, UINT) { return IDOK; }

struct FindData {
  std::wstring caption;
  HWND found = nullptr;
};

BOOL CALLBACK FindDialogProc(HWND hwnd, LPARAM lParam) {
  auto* data = reinterpret_cast<FindData*>(lParam);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  // Skips windows of other processes and hidden ones, then any class but the standard dialog
  // class, then any other caption; returning FALSE ends the enumeration at the first match.
  if (pid != GetCurrentProcessId() || !IsWindowVisible(hwnd)) return TRUE;
  wchar_t cls[64] = {};
  GetClassNameW(hwnd, cls, 64);
  if (lstrcmpW(cls, L"#32770") != 0) return TRUE;
  if (WindowTextOf(hwnd) != data->caption) return TRUE;
  data->found = hwnd;
  return FALSE;
}

// The real tray window for the whole run, as start-up creates it.
class TrayEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    g_instance = GetModuleHandleW(nullptr);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // These defaults are the settings whenever no fixture is active; UiFixtureState's destructor
    // recreates them at the same key.
    AppSettings* defaults = new AppSettings("Software\\BacklumeTests\\tray_defaults");
    g_settings = defaults;
    CreateTrayWindow(g_instance);
    PrepareFileDialogs();
    SetUiShellOpenForTesting(RecordShellOpen);
    SetWallpaperMessageBoxForTesting(NoWallpaperMessageBox);
  }
  void TearDown() override {
    if (g_trayWindow) DestroyWindow(g_trayWindow);
    g_trayWindow = nullptr;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    delete g_settings;
    g_settings = nullptr;
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\BacklumeTests\\tray_defaults");
  }
};
// It is registered during static initialization so gtest runs SetUp before the first test; gtest
// owns the environment from then on.
const auto* const kTrayEnvironment = ::testing::AddGlobalTestEnvironment(new TrayEnvironment);

}  // namespace

std::wstring WindowTextOf(HWND window) {
  wchar_t text[1024] = {};
  // Cross-thread WM_GETTEXT is answered by the window's thread.
  SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_BLOCK, 5000, nullptr);
  return text;
}

HWND WaitForDialog(const std::wstring& caption, int ms) {
  // Tries once every 20 ms while waited is at most ms, so ms = 100 gives six tries.
  for (int waited = 0; waited <= ms; waited += 20) {
    FindData data{caption};
    EnumWindows(FindDialogProc, reinterpret_cast<LPARAM>(&data));
    if (data.found) return data.found;
    Sleep(20);
  }
  return nullptr;
}

bool WaitGone(HWND window, int ms) {
  for (int waited = 0; waited <= ms; waited += 20) {
    if (!IsWindow(window)) return true;
    Sleep(20);
  }
  return false;
}

std::wstring AnswerMessageBox(const std::wstring& caption, int button, int ms) {
  HWND box = WaitForDialog(caption, ms);
  if (!box) return L"";
  // The message text is read before the click, while the box still exists.
  std::wstring text = ControlText(box, 0xFFFF);
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
  WaitGone(box, ms);
  return text;
}

void PostClick(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  // Posted, so it returns before the dialog handles it; Click below sends BM_CLICK instead and
  // waits until the button's thread has handled it.
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

void Click(HWND dialog, int id) { SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

std::wstring ControlText(HWND dialog, int id) { return WindowTextOf(GetDlgItem(dialog, id)); }

void Drive(const std::function<void()>& modal, const std::function<void()>& driver) {
  // The driver has to end the modal call, or join never returns.
  std::thread thread(driver);
  modal();
  thread.join();
}

BYTE LowestAlphaWhileClosing(HWND window) {
  BYTE lowest = 255;
  // Samples every 5 ms, for up to 500 rounds, while the window exists; a window that never gets an
  // alpha value leaves 255.
  for (int i = 0; i < 500 && IsWindow(window); ++i) {
    BYTE alpha = 255;
    DWORD flags = 0;
    if (GetLayeredWindowAttributes(window, nullptr, &alpha, &flags) && (flags & LWA_ALPHA)) {
      if (alpha < lowest) lowest = alpha;
    }
    Sleep(5);
  }
  return lowest;
}

void PressKey(WORD vk) {
  INPUT in[2] = {};
  in[0].type = in[1].type = INPUT_KEYBOARD;
  in[0].ki.wVk = in[1].ki.wVk = vk;
  in[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, in, sizeof(INPUT));
}

TempFolder::TempFolder() {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  static std::atomic<int> counter{0};
  // The static counter keeps the folders of one process apart; for pid 1234 the second folder ends
  // in bl_ui_1234_1\.
  path_ = ToUtf8(temp) + "bl_ui_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(counter++) + "\\";
  CreateDirectoryW(ToWide(path_).c_str(), nullptr);
}

TempFolder::~TempFolder() {
  std::wstring from = ToWide(path_.substr(0, path_.size() - 1));
  // SHFileOperationW needs a double-null-terminated list. The trailing backslash is dropped first,
  // then the pushed null plus the string's own terminator supply the two nulls.
  from.push_back(L'\0');
  SHFILEOPSTRUCTW op = {};
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  op.fFlags = FOF_NO_UI;
  SHFileOperationW(&op);
}

std::string TempFolder::Write(const std::string& name, const std::string& bytes) const {
  std::string path = path_ + name;
  WriteFileAtomically(path, bytes);
  return path;
}

bool WritePng(const std::string& path, int w, int h) {
  // Rows are padded to a multiple of four bytes: w = 5 gives 15 bytes, rounded up to 16.
  const UINT stride = (static_cast<UINT>(w) * 3 + 3) & ~3u;
  std::vector<BYTE> pixels(static_cast<size_t>(stride) * h, 0x80);
  return WritePngFile(ToWide(path), w, h, GUID_WICPixelFormat24bppBGR, pixels.data(), stride);
}

UiFixtureState::UiFixtureState(const std::string& name) : settingsKey(name), runKey(name + "_run") {
  // Replaces whatever settings object is current, the tray defaults included, with one under this
  // test's key.
  delete g_settings;
  g_settings = new AppSettings(settingsKey.Path());
  SetRunKeyPathForTesting(runKey.Path());
  // The Run key always exists on a real system.
  HKEY run = nullptr;
  RegCreateKeyExW(HKEY_CURRENT_USER, ToWide(runKey.Path()).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &run, nullptr);
  if (run) RegCloseKey(run);
  SetDesktopKeysForTesting(settingsKey.Path() + "\\Desktop", settingsKey.Path() + "\\Colors");
  dataFolder = folder.Path();
  playlistPath = folder.Path() + "root.PLS";
  programFolder = folder.Path();
  programPath = folder.Path() + "Backlume.exe";
  helpPath = folder.Path() + "BK_HELP.HLP";
  configOpen = false;
  aboutOpen = false;
  EnableFades(false);
  TakeShellOpened();
}

UiFixtureState::~UiFixtureState() {
  // Restores the real Run key path, the desktop keys and a default settings object, so the tray
  // window keeps working between tests.
  SetRunKeyPathForTesting(kRunKeyPath);
  SetDesktopKeysForTesting("", "");
  delete g_settings;
  g_settings = new AppSettings("Software\\BacklumeTests\\tray_defaults");
  EnableFades(false);
}

void EnableFades(bool on) {
  // When on, the real SetLayeredWindowAttributes is looked up in user32; when off, the pointer is
  // null, and the splash test without fades then finds no layered style.
  pSetLayeredWindowAttributes =
      on ? reinterpret_cast<SetLayeredWindowAttributesProc>(
               reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32"), "SetLayeredWindowAttributes")))
         : nullptr;
}

std::wstring TakeShellOpened() {
  std::lock_guard<std::mutex> lock(g_shellMutex);
  return std::exchange(g_shellOpened, std::wstring());
}

std::wstring TrayMenuItemText(UINT command) {
  std::wstring text;
  std::thread reader([&] {
    HWND menu = nullptr;
    for (int i = 0; i < 500 && !menu; ++i) {
      EnumWindows(
          [](HWND hwnd, LPARAM lp) -> BOOL {
            wchar_t cls[16] = {};
            GetClassNameW(hwnd, cls, 16);
            if (lstrcmpW(cls, L"#32768") != 0 || !IsWindowVisible(hwnd)) return TRUE;
            *reinterpret_cast<HWND*>(lp) = hwnd;
            return FALSE;
          },
          reinterpret_cast<LPARAM>(&menu));
      if (!menu) Sleep(20);
    }
    // If no menu appears within about ten seconds, the text stays empty.
    if (!menu) return;
    HMENU handle = reinterpret_cast<HMENU>(SendMessageW(menu, MN_GETHMENU, 0, 0));
    wchar_t buffer[256] = {};
    if (handle) GetMenuStringW(handle, command, buffer, 256, MF_BYCOMMAND);
    text = buffer;
    // The menu's loop reads every key message of its thread.
    PostMessageW(g_trayWindow, WM_KEYDOWN, VK_ESCAPE, 0);
    // Waits up to two seconds for the menu to close before the reader ends.
    for (int i = 0; i < 100 && IsWindowVisible(menu); ++i) Sleep(20);
  });
  // A right click on the icon opens the menu (modal until it closes).
  SendMessageW(g_trayWindow, WM_TRAYNOTIFY, 0, WM_RBUTTONUP);
  reader.join();
  return text;
}
