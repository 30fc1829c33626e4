/*
 * Gathers the helpers that the end-to-end tests share. These are the paths of the data folder,
 * log, playlist and wallpaper bitmap under the test user's application-data folder, small file
 * helpers, a check that log lines come in order, a window counter, a scratch folder, a PNG writer
 * and a playlist writer. Before each test, the EndToEnd fixture stops any running instance and
 * clears the data folder and both settings keys. It then turns off the splash, the error report
 * and timed changes, so that start-up reaches its loop without modal windows. Tests start the
 * program through StartFirst, which waits for the tray window.
 */
#pragma once
// What the end-to-end tests share: they run the real Backlume.exe under Wine
// against the real registry and data folder of the test prefix.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/DataFolder.h"
#include "base/FileUtil.h"
#include "base/Utf.h"
#include "support/RegistryValues.h"
#include "support/WicPng.h"
#include "support/WineProcess.h"


const wchar_t kClass[] = L"Quorvex Software Backlume";
const char kSettingsKey[] = "Software\\Quorvex\\Backlume";

inline std::string AppData() {
  wchar_t buf[MAX_PATH];
  // Asks the shell for the roaming application-data folder and creates it when it is missing.
  SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, buf);
  return ToUtf8(buf);
}
inline std::string DataFolder() { return AppData() + "\\Quorvex\\Backlume\\"; }
inline std::string LogPath() { return DataFolder() + "qvx_bk_log.txt"; }

inline std::string LogonName() {
  wchar_t user[256];
  DWORD n = 256;
  GetUserNameW(user, &n);
  return ToUtf8(user);
}
// Both names are built from the logon name; for user "alice" they are "alice.PLS" and
// "alice_bkpaper.bmp" inside the data folder.
inline std::string PlaylistPath() { return DataFolder() + LogonName() + ".PLS"; }
inline std::string BitmapPath() { return DataFolder() + LogonName() + "_bkpaper.bmp"; }

inline void WriteFile(const std::string& path, const std::string& text) {
  // Binary mode writes "\r\n" exactly as given; the temporary stream flushes and closes at the end
  // of the statement.
  std::ofstream(ToWide(path).c_str(), std::ios::binary) << text;
}
inline std::string ReadFile(const std::string& path) {
  std::string out;
  ReadWholeFile(path, out);
  return out;
}

// Every expected line appears, in this order.
inline ::testing::AssertionResult LinesInOrder(const std::string& log, const std::vector<std::string>& lines) {
  size_t pos = 0;
  for (const auto& line : lines) {
    size_t found = log.find(line, pos);
    if (found == std::string::npos)
      return ::testing::AssertionFailure() << "\"" << line << "\" missing after offset " << pos << " in:\n" << log;
    // The search resumes after the end of the previous match, so each line must follow the one
    // before it; for lines A then B, the log "BA" fails.
    pos = found + line.size();
  }
  return ::testing::AssertionSuccess();
}

inline int CountWindows(const wchar_t* title) {
  struct Search {
    const wchar_t* title;
    int count;
  } search{title, 0};
  // Counts visible top-level windows whose title equals `title` exactly; titles are read into 256
  // characters, so longer ones are compared truncated.
  EnumWindows(
      [](HWND h, LPARAM p) -> BOOL {
        auto* s = reinterpret_cast<Search*>(p);
        wchar_t text[256];
        if (GetWindowTextW(h, text, 256) && lstrcmpW(text, s->title) == 0 && IsWindowVisible(h)) ++s->count;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.count;
}

// Start-up has reached its message loop once the log says so.
inline bool WaitForEventLoop(DWORD ms) {
  // Polls every 50 ms; for ms = 15000 that is at most 301 reads, the last one after about 15 s.
  for (DWORD waited = 0; waited <= ms; waited += 50, Sleep(50)) {
    std::string log;
    if (ReadWholeFile(LogPath(), log) && log.find("Beginning event loop") != std::string::npos) return true;
  }
  return false;
}

// A folder under %TEMP% for a test's pictures, deleted with its files.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& name) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // GetTempPathW returns a path that ends in a backslash, so the name is appended directly and
    // `path` gets its own closing backslash.
    path = ToUtf8(temp) + name + "\\";
    CreateDirectoryW(ToWide(path).c_str(), nullptr);
  }
  ~ScratchFolder() {
    DeleteFolderTree(path);
    // Removes the folder itself, which succeeds only once DeleteFolderTree has emptied it.
    RemoveDirectoryW(ToWide(path).c_str());
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  std::string path;  // ends in a backslash
};

// A solid 24-bit PNG; a big one keeps the worker busy for a while.
inline bool WriteSolidPng(const std::string& path, int width, int height, unsigned char value) {
  // Three bytes per pixel in BGR order, every byte equal to `value`, so 0 gives black; a 4 x 2
  // picture takes 24 bytes, with a stride of 12.
  std::vector<unsigned char> rows(static_cast<size_t>(width) * 3 * static_cast<size_t>(height), value);
  return WritePngFile(ToWide(path), width, height, GUID_WICPixelFormat24bppBGR, rows.data(),
                      static_cast<UINT>(width * 3));
}

// The user's list, in place before the program starts.
inline void WriteUserList(const std::vector<std::string>& entries) {
  CreateDirectoryW(ToWide(AppData() + "\\Quorvex").c_str(), nullptr);
  CreateDirectoryW(ToWide(DataFolder()).c_str(), nullptr);
  std::string text = "[playlist]\r\n";
  // Entries are numbered from 1, so two entries give File1= and File2= followed by
  // NumberOfEntries=2.
  for (size_t i = 0; i < entries.size(); ++i) text += "File" + std::to_string(i + 1) + "=" + entries[i] + "\r\n";
  text += "NumberOfEntries=" + std::to_string(entries.size()) + "\r\nVersion=2";
  WriteFile(PlaylistPath(), text);
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // Runs before the deletions, so that no instance is left running while its data folder and
    // settings are removed.
    StopRunningInstance();
    std::string folder = DataFolder();
    if (PathExists(folder)) {
      DeleteFolderTree(folder);
      RemoveDirectoryW(ToWide(folder).c_str());
    }
    RegDeleteTreeW(HKEY_CURRENT_USER, ToWide(kSettingsKey).c_str());
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\Quorvex\\Backlume");
    // Keep start-up free of modal windows and of timed changes.
    SetDword(HKEY_CURRENT_USER, kSettingsKey, "ShowSplashScreen", 0);
    SetDword(HKEY_CURRENT_USER, kSettingsKey, "ShowErrorReport", 0);
    SetDword(HKEY_CURRENT_USER, kSettingsKey, "ChangeAtTime", 0);
    SetDword(HKEY_CURRENT_USER, kSettingsKey, "ChangeAtStartup", 0);
  }
  void TearDown() override { StopRunningInstance(); }

  static void StopRunningInstance() {
    // The tray window's class and title are both kClass; WM_USER + 6 is posted, and the test waits
    // up to 10 s for the window to go.
    if (HWND h = FindWindowW(kClass, kClass)) {
      PostMessageW(h, WM_USER + 6, 0, 0);
      WaitUntilGone(kClass, kClass, 10000);
      Sleep(300);  // let the process release its mutex
    }
  }

  HWND StartFirst(ChildProcess& p, const std::string& args = "") {
    // Uses EXPECT rather than ASSERT because ASSERT cannot be used in a function that returns a
    // value; callers check the returned handle for null.
    EXPECT_TRUE(p.Start(BacklumeExePath(), args));
    HWND h = WaitForWindow(kClass, kClass, 20000);
    EXPECT_NE(h, nullptr) << "tray window never appeared";
    return h;
  }
};

