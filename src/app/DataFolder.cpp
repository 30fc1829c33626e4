#include "app/DataFolder.h"

#include <windows.h>
#include <aclapi.h>
#include <lmcons.h>
#include <shlobj.h>

#include <functional>
#include <string_view>
#include <vector>

#include "app/AppGlobals.h"
#include "app/StartupRules.h"
#include "base/FileUtil.h"
#include "base/TempName.h"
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

namespace {

// Every object is opened as itself: a junction or symbolic link is opened as
// the link, never as what it points to.
constexpr DWORD kNoFollow = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kDeleteAccess =
    DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;
// Deeper than any folder a user makes; a bound on the recursion all the same.
constexpr int kMaxDepth = 256;

std::function<void(const std::string&)> g_beforeDeleteHook;

bool HandleAttributes(HANDLE h, DWORD* attrs) {
  FILE_BASIC_INFO info{};
  if (!GetFileInformationByHandleEx(h, FileBasicInfo, &info, sizeof info)) return false;
  *attrs = info.FileAttributes;
  return true;
}

bool IsRealFolder(DWORD attrs) {
  return (attrs & FILE_ATTRIBUTE_DIRECTORY) && !(attrs & FILE_ATTRIBUTE_REPARSE_POINT);
}

void ClearReadOnly(HANDLE h, DWORD attrs) {
  FILE_BASIC_INFO info{};  // zero times: leave them as they are
  info.FileAttributes = attrs & ~FILE_ATTRIBUTE_READONLY;
  if (info.FileAttributes == 0) info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  SetFileInformationByHandle(h, FileBasicInfo, &info, sizeof info);
}

// The object goes when its last handle closes. A link opened as itself goes
// as a link.
void DeleteByHandle(HANDLE h) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition);
}

// The file ids of the folder's entries, "." and ".." left out. False when
// the folder cannot be listed.
bool ListFolder(HANDLE dir, std::vector<LARGE_INTEGER>& ids) {
  std::vector<uint64_t> buffer(64 * 1024 / sizeof(uint64_t));  // entries are 8-byte aligned
  FILE_INFO_BY_HANDLE_CLASS request = FileIdBothDirectoryRestartInfo;
  for (;;) {
    if (!GetFileInformationByHandleEx(dir, request, buffer.data(), static_cast<DWORD>(buffer.size() * 8)))
      return GetLastError() == ERROR_NO_MORE_FILES;
    request = FileIdBothDirectoryInfo;
    const auto* bytes = reinterpret_cast<const uint8_t*>(buffer.data());
    for (size_t at = 0;;) {
      const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(bytes + at);
      std::wstring_view name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") ids.push_back(entry->FileId);
      if (entry->NextEntryOffset == 0) break;
      at += entry->NextEntryOffset;
    }
  }
}

// Deletes what is inside the folder open as `dir`. Entries are listed
// through the handle and opened by their file id relative to it, never by
// path: a folder swapped for a junction after it was checked is never
// entered, since no path is ever resolved again.
bool DeleteContents(HANDLE dir, int depth) {
  std::vector<LARGE_INTEGER> ids;
  if (!ListFolder(dir, ids)) return false;
  for (const LARGE_INTEGER& fileId : ids) {
    FILE_ID_DESCRIPTOR id{};
    id.dwSize = sizeof id;
    id.Type = FileIdType;
    id.FileId = fileId;
    UniqueFile child(OpenFileById(dir, &id, kDeleteAccess, kShareAll, nullptr, kNoFollow));
    DWORD attrs = 0;
    if (!child || !HandleAttributes(child.Get(), &attrs)) continue;  // stays, as a file in use does
    if (attrs & FILE_ATTRIBUTE_READONLY) ClearReadOnly(child.Get(), attrs);
    if (IsRealFolder(attrs) && depth < kMaxDepth) DeleteContents(child.Get(), depth + 1);
    DeleteByHandle(child.Get());
  }
  return true;
}

// The folder as itself, when it is a real folder and not a link.
UniqueFile OpenRealFolder(const std::string& folder) {
  UniqueFile dir(CreateFileW(ToWide(folder).c_str(), kDeleteAccess, kShareAll, nullptr, OPEN_EXISTING, kNoFollow,
                             nullptr));
  DWORD attrs = 0;
  if (dir && (!HandleAttributes(dir.Get(), &attrs) || !IsRealFolder(attrs))) dir.Reset();
  return dir;
}

// One recorded data folder: its contents, then the folder itself.
void RemoveRecordedFolder(const std::string& folder) {
  UniqueFile dir = OpenRealFolder(folder);
  if (!dir) return;
  if (g_beforeDeleteHook) g_beforeDeleteHook(folder);
  DeleteContents(dir.Get(), 0);
  DeleteByHandle(dir.Get());
}

}  // namespace

void SetBeforeDeleteHookForTesting(std::function<void(const std::string&)> hook) {
  g_beforeDeleteHook = std::move(hook);
}

bool DeleteFolderTree(const std::string& folder) {
  UniqueFile dir = OpenRealFolder(folder);
  return dir && DeleteContents(dir.Get(), 0);
}

int RemoveLeftoverTempFiles(const std::string& folder, const std::vector<std::string>& targets) {
  std::string base = folder;
  if (base.empty()) return 0;
  if (base.back() != '\\') base += '\\';
  int removed = 0;
  WIN32_FIND_DATAW found;
  UniqueFind find(FindFirstFileW(ToWide(base + "*.tmp*").c_str(), &found));
  if (!find) return 0;
  do {
    if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    const std::string name = ToUtf8(found.cFileName);
    for (const std::string& target : targets) {
      if (!IsTempNameOf(name, target)) continue;
      if (DeleteFileW(ToWide(base + name).c_str())) ++removed;
      break;
    }
  } while (FindNextFileW(find.Get(), &found));
  return removed;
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
      const LSTATUS status = RegEnumValueW(key.Get(), i, name.data(), &nameLen, nullptr, &type,
                                           reinterpret_cast<BYTE*>(data), &dataSize);
      // A value too long to be a folder path (anyone may write this key) is
      // passed over like one of the wrong type; the rest still go.
      if (status == ERROR_MORE_DATA) continue;
      if (status != ERROR_SUCCESS) break;
      if (type != REG_SZ) continue;
      data[dataSize / sizeof(wchar_t) < 512 ? dataSize / sizeof(wchar_t) : 512] = L'\0';
      std::string path = ToUtf8(data);
      if (path.empty()) continue;
      // The record is writable by every account: delete only what has the
      // shape of a data folder and is a real folder, not a link to elsewhere.
      if (!IsDataFolderShape(path)) continue;
      RemoveRecordedFolder(path);
    }
  }
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, appDataKey.c_str());
  return 0;
}
