#pragma once
// Helpers for end-to-end tests that run the real Backlume.exe under Wine.
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/Utf.h"

// The build tree is a Unix path; Wine maps "/" to drive Z:.
inline std::string WinPathOfUnix(const std::string& unixPath) {
  std::string out = "Z:" + unixPath;
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

inline std::string BacklumeExePath() { return WinPathOfUnix(BACKLUME_BINARY_DIR "/src/app/Backlume.exe"); }

class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() {
    if (process_) {
      if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) TerminateProcess(process_, 99);
      CloseHandle(process_);
    }
  }
  bool Start(const std::string& exe, const std::string& args) {
    std::wstring cmd = ToWide("\"" + exe + "\" " + args);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    CloseHandle(pi.hThread);
    process_ = pi.hProcess;
    return true;
  }
  // Exit code, or -1 when it did not end within the time.
  long Wait(DWORD ms) {
    if (!process_ || WaitForSingleObject(process_, ms) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return static_cast<long>(code);
  }
  bool Running() const { return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }
  // A hard end, as a crash or the task manager would make it.
  void Kill() {
    if (process_) TerminateProcess(process_, 99);
  }

 private:
  HANDLE process_ = nullptr;
};

inline std::string UnixPathOf(const std::string& winPath);

// Runs a Linux shell command and returns its exit status (-1 on failure).
// Wine starts ELF programs through CreateProcess, but splits the command line
// at blanks (quotes kept) and does not wait for the program: so the command
// goes into a script file, and the script leaves its status in a marker file
// that we poll for.
inline long RunUnix(const std::string& shellCommand) {
  wchar_t tempDir[MAX_PATH];
  GetTempPathW(MAX_PATH, tempDir);
  static int counter = 0;
  std::string base = ToUtf8(tempDir) + "blunix" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(counter++);
  std::string script = base + ".sh", marker = base + ".done";
  std::string unixScript = UnixPathOf(script), unixMarker = UnixPathOf(marker);
  if (unixScript.empty() || unixMarker.empty() || unixScript.find(' ') != std::string::npos) return -1;
  {
    HANDLE f = CreateFileW(ToWide(script).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return -1;
    std::string body = shellCommand + "\necho $? > '" + unixMarker + ".tmp' && mv '" + unixMarker + ".tmp' '" +
                       unixMarker + "'\n";
    DWORD written = 0;
    WriteFile(f, body.data(), static_cast<DWORD>(body.size()), &written, nullptr);
    CloseHandle(f);
  }
  std::wstring cmd = ToWide("/bin/sh " + unixScript);
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  long status = -1;
  if (CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    for (int i = 0; i < 600; ++i, Sleep(50)) {
      HANDLE f = CreateFileW(ToWide(marker).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
      if (f == INVALID_HANDLE_VALUE) continue;
      char buf[16] = {};
      DWORD got = 0;
      ReadFile(f, buf, sizeof buf - 1, &got, nullptr);
      CloseHandle(f);
      status = std::atol(buf);
      break;
    }
  }
  DeleteFileW(ToWide(script).c_str());
  DeleteFileW(ToWide(marker).c_str());
  return status;
}

// The Unix path of a Windows path, from Wine's own export.
inline std::string UnixPathOf(const std::string& winPath) {  // via Wine's own export
  using Fn = char*(CDECL*)(LPCWSTR);
  auto fn = reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
  if (!fn) return {};
  char* p = fn(ToWide(winPath).c_str());
  if (!p) return {};
  std::string out = p;
  HeapFree(GetProcessHeap(), 0, p);
  return out;
}

inline HWND WaitForWindow(const wchar_t* cls, const wchar_t* title, DWORD ms) {
  for (DWORD waited = 0; waited <= ms; waited += 50) {
    if (HWND h = FindWindowW(cls, title)) return h;
    Sleep(50);
  }
  return nullptr;
}

// A dialog is found by FindWindow while it is still being built (hidden, its
// controls not yet initialised); wait until it is shown before driving it.
inline HWND WaitForVisibleWindow(const wchar_t* cls, const wchar_t* title, DWORD ms) {
  for (DWORD waited = 0; waited <= ms; waited += 50) {
    HWND h = FindWindowW(cls, title);
    if (h && IsWindowVisible(h)) {
      Sleep(100);  // let WM_INITDIALOG's work settle
      return h;
    }
    Sleep(50);
  }
  return nullptr;
}

inline bool WaitUntilGone(const wchar_t* cls, const wchar_t* title, DWORD ms) {
  for (DWORD waited = 0; waited <= ms; waited += 50) {
    if (!FindWindowW(cls, title)) return true;
    Sleep(50);
  }
  return false;
}
