/*
 * Gives each test a registry key that is deleted before and after use, plus small helpers to
 * write, probe and count its values. The key itself comes into being only on the first SetRaw, so
 * a test that never writes leaves the key absent.
 */
#pragma once
// A throw-away key under HKEY_CURRENT_USER\Software\BacklumeTests, unique per
// test and process, deleted with everything below it when the test ends.
#include <windows.h>

#include <string>

#include "base/Utf.h"

class ScratchKey {
 public:
  explicit ScratchKey(const std::string& name)
      : path_("Software\\BacklumeTests\\" + name + "_" + std::to_string(GetCurrentProcessId())) {
    // Clearing any tree left behind by an earlier run in a process with the same id makes each
    // test start empty.
    RegDeleteTreeW(HKEY_CURRENT_USER, ToWide(path_).c_str());
  }
  ~ScratchKey() { RegDeleteTreeW(HKEY_CURRENT_USER, ToWide(path_).c_str()); }
  ScratchKey(const ScratchKey&) = delete;
  ScratchKey& operator=(const ScratchKey&) = delete;
  const std::string& Path() const { return path_; }

  // The key is created on demand, which is why the setters work on a fresh ScratchKey.
  void SetRaw(const std::string& name, DWORD type, const void* data, DWORD size) const {
    HKEY k;
    RegCreateKeyExW(HKEY_CURRENT_USER, ToWide(path_).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr);
    RegSetValueExW(k, ToWide(name).c_str(), 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(k);
  }
  void SetDword(const std::string& name, DWORD v) const { SetRaw(name, REG_DWORD, &v, sizeof v); }
  void SetString(const std::string& name, const std::string& value) const {
    std::wstring w = ToWide(value);
    SetRaw(name, REG_SZ, w.c_str(), static_cast<DWORD>((w.size() + 1) * sizeof(wchar_t)));
  }
  // With RRF_RT_ANY and no buffers, the call only checks that a value of any type is present.
  bool Exists(const std::string& name) const {
    return RegGetValueW(HKEY_CURRENT_USER, ToWide(path_).c_str(), ToWide(name).c_str(), RRF_RT_ANY, nullptr, nullptr,
                        nullptr) == ERROR_SUCCESS;
  }
  // -1 when the value is missing or not a DWORD.
  long long GetDword(const std::string& name) const {
    DWORD v = 0, size = sizeof v;
    if (RegGetValueW(HKEY_CURRENT_USER, ToWide(path_).c_str(), ToWide(name).c_str(), RRF_RT_REG_DWORD, nullptr, &v,
                     &size) != ERROR_SUCCESS)
      return -1;
    return v;
  }
  // Returns "<missing>" when the value is absent or not REG_SZ. The buffer holds up to 2048 wide
  // characters.
  std::string GetString(const std::string& name) const {
    wchar_t buf[2048];
    DWORD size = sizeof buf;
    if (RegGetValueW(HKEY_CURRENT_USER, ToWide(path_).c_str(), ToWide(name).c_str(), RRF_RT_REG_SZ, nullptr, buf,
                     &size) != ERROR_SUCCESS)
      return "<missing>";
    return ToUtf8(buf);
  }
  // Returns 0 when the key cannot be opened, so an empty key and a missing key look the same.
  DWORD ValueCount() const {
    HKEY k;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, ToWide(path_).c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return 0;
    DWORD n = 0;
    RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &n, nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(k);
    return n;
  }

 private:
  std::string path_;
};
