#pragma once
// Helpers for end-to-end tests that run the real Backlume.exe under Wine.
#include <windows.h>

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

 private:
  HANDLE process_ = nullptr;
};

// Runs a Linux program (Wine starts ELF binaries through CreateProcess).
inline long RunUnix(const std::string& commandLine) {
  std::wstring cmd = ToWide(commandLine);
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1;
  WaitForSingleObject(pi.hProcess, 30000);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<long>(code);
}

// The Unix path of a Windows path, from Wine's own export.
inline std::string UnixPathOf(const std::string& winPath) {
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

inline bool WaitUntilGone(const wchar_t* cls, const wchar_t* title, DWORD ms) {
  for (DWORD waited = 0; waited <= ms; waited += 50) {
    if (!FindWindowW(cls, title)) return true;
    Sleep(50);
  }
  return false;
}
