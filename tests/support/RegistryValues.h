#pragma once
// Reading and writing single registry values in end-to-end tests, where the
// program under test owns the keys (no scratch key).
#include <windows.h>

#include <string>

#include "base/Utf.h"

inline bool KeyExists(HKEY root, const std::string& key) {
  HKEY k;
  if (RegOpenKeyExW(root, ToWide(key).c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}
// "<missing>" when the value is absent or not a string.
inline std::string GetString(HKEY root, const std::string& key, const std::string& name) {
  wchar_t buf[2048];
  DWORD size = sizeof buf;
  if (RegGetValueW(root, ToWide(key).c_str(), ToWide(name).c_str(), RRF_RT_REG_SZ, nullptr, buf, &size) !=
      ERROR_SUCCESS)
    return "<missing>";
  return ToUtf8(buf);
}
// -1 when the value is absent or not a DWORD.
inline long long GetDword(HKEY root, const std::string& key, const std::string& name) {
  DWORD v = 0, size = sizeof v;
  if (RegGetValueW(root, ToWide(key).c_str(), ToWide(name).c_str(), RRF_RT_REG_DWORD, nullptr, &v, &size) !=
      ERROR_SUCCESS)
    return -1;
  return v;
}
inline void SetString(HKEY root, const std::string& key, const std::string& name, const std::string& value) {
  std::wstring w = ToWide(value);
  RegSetKeyValueW(root, ToWide(key).c_str(), ToWide(name).c_str(), REG_SZ, w.c_str(),
                  static_cast<DWORD>((w.size() + 1) * sizeof(wchar_t)));
}
inline void SetDword(HKEY root, const std::string& key, const std::string& name, DWORD v) {
  RegSetKeyValueW(root, ToWide(key).c_str(), ToWide(name).c_str(), REG_DWORD, &v, sizeof v);
}
