#include "app/DataFolder.h"

#include <windows.h>
#include <aclapi.h>
#include <lmcons.h>
#include <shlobj.h>

#include "app/AppGlobals.h"
#include "app/StartupRules.h"
#include "base/FileUtil.h"
#include "base/Utf.h"
#include "base/WinOwners.h"

#include "app/Instance.h"

namespace {

std::string g_machineKeyPath = "Software\\Quorvex\\Backlume";

// A null DACL, not protected against inheritance: every account may add its
// own data folder to the record at its first start.
void OpenToEveryone(HKEY key) {
  SetSecurityInfo(key, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                  nullptr, nullptr, nullptr);
}

bool IsNtFamily() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof(info);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!GetVersionExW(&info)) return true;
#pragma GCC diagnostic pop
  return info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

}  // namespace

void SetMachineKeyPathForTesting(const std::string& path) { g_machineKeyPath = path; }

std::string LogonName() {
  wchar_t name[UNLEN + 1];
  DWORD size = UNLEN + 1;
  if (!GetUserNameW(name, &size)) return {};
  return ToUtf8(name);
}

void RecordDataFolder(const std::string& folder) {
  bool nt = IsNtFamily();
  {
    UniqueRegKey key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, ToWide(g_machineKeyPath + "\\AppData").c_str(), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_WRITE | WRITE_DAC, nullptr, key.Put(), nullptr) != ERROR_SUCCESS) {
      key.Release();
      return;  // an account without write access to the machine hive: not recorded
    }
    if (nt) OpenToEveryone(key.Get());
    std::string name = LogonName();
    if (name.empty()) name = folder;
    std::wstring data = ToWide(folder);
    RegSetValueExW(key.Get(), ToWide(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                   static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
  }
  UniqueRegKey parent;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, ToWide(g_machineKeyPath).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_WRITE | WRITE_DAC, nullptr, parent.Put(), nullptr) != ERROR_SUCCESS) {
    parent.Release();
    return;
  }
  if (nt) OpenToEveryone(parent.Get());
}

bool DeleteFolderTree(const std::string& folder) {
  std::string base = folder;
  if (base.empty() || base.back() != '\\') base += '\\';
  WIN32_FIND_DATAW found;
  UniqueFind find(FindFirstFileW(ToWide(base + "*.*").c_str(), &found));
  if (!find) return false;
  do {
    std::wstring_view name(found.cFileName);
    if (name == L"." || name == L"..") continue;
    std::wstring full = ToWide(base) + found.cFileName;
    DWORD attrs = found.dwFileAttributes;
    if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) {
      // A junction or symbolic link: remove the link, never descend into
      // what it points to (it may be outside the data folder entirely).
      if (attrs & FILE_ATTRIBUTE_DIRECTORY)
        RemoveDirectoryW(full.c_str());
      else
        DeleteFileW(full.c_str());
      continue;
    }
    if (attrs & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(full.c_str(), attrs & ~FILE_ATTRIBUTE_READONLY);
    if (attrs & FILE_ATTRIBUTE_DIRECTORY) {
      DeleteFolderTree(ToUtf8(full));
      RemoveDirectoryW(full.c_str());
    } else {
      DeleteFileW(full.c_str());
    }
  } while (FindNextFileW(find.Get(), &found));
  return true;
}

std::string BuildDataFolder(std::string* appDataOut) {
  wchar_t appData[MAX_PATH];
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, appData)))
    return {};
  std::string base = ToUtf8(appData);
  if (appDataOut) *appDataOut = base;
  return JoinPath(base, "Quorvex\\Backlume\\");
}

void PrepareDataFolder(const std::string& appData, const std::string& folder) {
  if (folder.empty() || PathExists(folder)) return;
  CreateDirectoryW(ToWide(JoinPath(appData, "Quorvex")).c_str(), nullptr);
  CreateDirectoryW(ToWide(folder).c_str(), nullptr);
  RecordDataFolder(folder);
}

int RunInitialSecurityMode() {
  std::string appData;
  std::string folder = BuildDataFolder(&appData);
  PrepareDataFolder(appData, folder);
  return 0;
}

int RunUninstallMode() {
  if (IsAnotherInstanceRunning()) {
    // The running instance removes its icon and quits; we do not wait for it.
    HWND running = FindWindowW(ToWide(kAppName).c_str(), ToWide(kAppName).c_str());
    if (running) PostMessageW(running, WM_SHUTDOWNAPP, 0, 0);
  }
  std::wstring appDataKey = ToWide(g_machineKeyPath + "\\AppData");
  {
    UniqueRegKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, appDataKey.c_str(), 0, KEY_READ | KEY_WRITE, key.Put()) != ERROR_SUCCESS) {
      key.Release();
      return 0;
    }
    DWORD count = 0, longestName = 0;
    if (RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &longestName,
                         nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      return 0;
    std::wstring name(longestName + 1, L'\0');
    for (DWORD i = 0; i < count; ++i) {
      DWORD nameLen = longestName + 1;
      DWORD type = 0;
      wchar_t data[1024 / sizeof(wchar_t) + 1] = {};
      DWORD dataSize = 1024;
      if (RegEnumValueW(key.Get(), i, name.data(), &nameLen, nullptr, &type, reinterpret_cast<BYTE*>(data),
                        &dataSize) != ERROR_SUCCESS)
        break;
      if (type != REG_SZ) continue;
      data[dataSize / sizeof(wchar_t) < 512 ? dataSize / sizeof(wchar_t) : 512] = L'\0';
      std::string path = ToUtf8(data);
      if (path.empty()) continue;
      // The record is writable by every account: delete only what has the
      // shape of a data folder and is a real folder, not a link to elsewhere.
      if (!IsDataFolderShape(path)) continue;
      DWORD attrs = GetFileAttributesW(ToWide(path).c_str());
      if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_DIRECTORY) ||
          (attrs & FILE_ATTRIBUTE_REPARSE_POINT))
        continue;
      DeleteFolderTree(path);
      RemoveDirectoryW(ToWide(path).c_str());
    }
  }
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, appDataKey.c_str());
  return 0;
}
