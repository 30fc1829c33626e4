/*
 * Moves the settings record between memory and the registry under HKEY_CURRENT_USER, and keeps the
 * program's Run-key entry. Loading opens keyPath_ read-only and lets each Read helper overwrite a
 * field only when a 4-byte REG_DWORD is present, so missing or mistyped values keep the
 * constructor defaults. Saving goes through CreateKey, which creates the key when absent, and
 * WriteDword, which only logs failures. The Run-key functions use g_runKeyPath, which tests may
 * redirect.
 */
#include "settings/AppSettings.h"

#include "base/Utf.h"
#include "base/WinOwners.h"
#include "diag/Logger.h"

namespace {

// Starts as the real Run key; SetRunKeyPathForTesting replaces it for both startup-entry
// functions.
std::string g_runKeyPath = kRunKeyPath;

// A value replaces the field only when it is a REG_DWORD of exactly 4 bytes.
bool ReadDword(HKEY key, const wchar_t* name, DWORD& out) {
  DWORD type = 0, value = 0, size = sizeof(value);
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS)
    return false;
  // A value of another type or size is refused, either by the query (too large for 4 bytes) or
  // here.
  if (type != REG_DWORD || size != sizeof(DWORD)) return false;
  out = value;
  return true;
}

void ReadInt(HKEY key, const wchar_t* name, int32_t& field) {
  DWORD v;
  // The bits are kept: a stored 0xFFFFFFFF reads back as -1.
  if (ReadDword(key, name, v)) field = static_cast<int32_t>(v);
}
void ReadUint(HKEY key, const wchar_t* name, uint32_t& field) {
  DWORD v;
  if (ReadDword(key, name, v)) field = v;
}
void ReadOrient(HKEY key, const wchar_t* name, PaperOrient& field) {
  DWORD v;
  if (ReadDword(key, name, v)) field = static_cast<PaperOrient>(static_cast<int32_t>(v));
}
void ReadMonitorMode(HKEY key, const wchar_t* name, MonitorMode& field) {
  DWORD v;
  if (ReadDword(key, name, v)) field = static_cast<MonitorMode>(static_cast<int32_t>(v));
}
void ReadBool(HKEY key, const wchar_t* name, bool& field) {
  DWORD v;
  // Any nonzero number counts as true, so a stored 2 reads as on.
  if (ReadDword(key, name, v)) field = v != 0;
}

// A failed write is logged and otherwise ignored; the remaining values are still written.
void WriteDword(HKEY key, const wchar_t* name, DWORD value) {
  LONG status = RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
  if (status != ERROR_SUCCESS)
    BL_LOG(LOG_INFO, "RegSetValueEx(" + ToUtf8(name) + ") failed: error " + std::to_string(status));
}

// Opens the key for writing, creating it when absent; on failure the returned key is empty, which
// every caller checks before writing.
UniqueRegKey CreateKey(const std::string& path) {
  UniqueRegKey key;
  LONG status = RegCreateKeyExW(HKEY_CURRENT_USER, ToWide(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                KEY_WRITE, nullptr, key.Put(), nullptr);
  if (status != ERROR_SUCCESS) {
    key.Release();
    BL_LOG(LOG_INFO, "RegCreateKeyEx(" + path + ") failed: error " + std::to_string(status));
  }
  return key;
}

}  // namespace

// With no key, as on a first run, every field keeps its default.
void AppSettings::LoadFromRegistry() {
  UniqueRegKey key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, ToWide(keyPath_).c_str(), 0, KEY_READ, key.Put()) != ERROR_SUCCESS) {
    key.Release();
  }
  if (key) {
    HKEY k = key.Get();
    ReadInt(k, L"DebugLog", DebugLog);
    ReadInt(k, L"Crossfade", Crossfade);
    ReadInt(k, L"ShowThumbnails", ShowThumbnails);
    ReadInt(k, L"ShuffleImagelist", ShuffleImagelist);
    ReadInt(k, L"ChangeWhen", ChangeWhen);
    ReadBool(k, L"ChangeAtStartup", ChangeAtStartup);
    ReadBool(k, L"ChangeAtTime", ChangeAtTime);
    ReadInt(k, L"LastSeed", LastSeed);
    ReadInt(k, L"IndexOfLastImage", IndexOfLastImage);
    ReadUint(k, L"LastRegularChange", LastRegularChange);
    ReadBool(k, L"RunAtStartup", RunAtStartup);
    ReadOrient(k, L"PaperOrient", PaperOrient);
    ReadBool(k, L"ShowSplashScreen", ShowSplashScreen);
    ReadInt(k, L"CrashFlag", CrashFlag);
    ReadInt(k, L"CriticalError", CriticalError);
    ReadBool(k, L"ShowErrorReport", ShowErrorReport);
    ReadInt(k, L"NextModKey", NextModKey);
    ReadInt(k, L"NextKey", NextKey);
    ReadInt(k, L"PrevModKey", PrevModKey);
    ReadInt(k, L"PrevKey", PrevKey);
    ReadMonitorMode(k, L"MultipleMonitors", MultipleMonitors);
    ReadBool(k, L"NoChangeOnBatterySaver", NoChangeOnBatterySaver);
  }
  // Always taken from the system's desktop colour, whether or not the key opened; the colour is
  // never read from the registry.
  backgroundColor = GetSysColor(COLOR_BACKGROUND);
}

void AppSettings::SaveToRegistry() {
  UniqueRegKey key = CreateKey(keyPath_);
  if (!key) return;
  HKEY k = key.Get();
  // CrashFlag, CriticalError and ShowThumbnails are deliberately absent: the
  // first two have their own writers, the last is never persisted by us.
  WriteDword(k, L"DebugLog", static_cast<DWORD>(DebugLog));
  WriteDword(k, L"ShuffleImagelist", static_cast<DWORD>(ShuffleImagelist));
  WriteDword(k, L"Crossfade", static_cast<DWORD>(Crossfade));
  WriteDword(k, L"ChangeWhen", static_cast<DWORD>(ChangeWhen));
  WriteDword(k, L"ChangeAtStartup", ChangeAtStartup ? 1 : 0);
  WriteDword(k, L"ChangeAtTime", ChangeAtTime ? 1 : 0);
  // Stored as the enum's number, so Fit is written as 10.
  WriteDword(k, L"PaperOrient", static_cast<DWORD>(ToStored(PaperOrient)));
  WriteDword(k, L"LastSeed", static_cast<DWORD>(LastSeed));
  WriteDword(k, L"IndexOfLastImage", static_cast<DWORD>(IndexOfLastImage));
  WriteDword(k, L"LastRegularChange", LastRegularChange);
  WriteDword(k, L"RunAtStartup", RunAtStartup ? 1 : 0);
  WriteDword(k, L"ShowSplashScreen", ShowSplashScreen ? 1 : 0);
  WriteDword(k, L"ShowErrorReport", ShowErrorReport ? 1 : 0);
  WriteDword(k, L"NextModKey", static_cast<DWORD>(NextModKey));
  WriteDword(k, L"NextKey", static_cast<DWORD>(NextKey));
  WriteDword(k, L"PrevModKey", static_cast<DWORD>(PrevModKey));
  WriteDword(k, L"PrevKey", static_cast<DWORD>(PrevKey));
  // kSame is stored as no value, matching the field's default when the value is missing on load.
  if (MultipleMonitors == MonitorMode::kSame) {
    RegDeleteValueW(k, L"MultipleMonitors");
  } else {
    WriteDword(k, L"MultipleMonitors", static_cast<DWORD>(static_cast<int32_t>(MultipleMonitors)));
  }
  // Present only when on: without it, a change comes whatever the battery.
  if (NoChangeOnBatterySaver)
    WriteDword(k, L"NoChangeOnBatterySaver", 1);
  else
    RegDeleteValueW(k, L"NoChangeOnBatterySaver");
}

// Writes the same three values SaveToRegistry writes for them, so a later full load sees the last
// position.
void AppSettings::SavePlayPosition() {
  UniqueRegKey key = CreateKey(keyPath_);
  if (!key) return;
  WriteDword(key.Get(), L"LastSeed", static_cast<DWORD>(LastSeed));
  WriteDword(key.Get(), L"IndexOfLastImage", static_cast<DWORD>(IndexOfLastImage));
  WriteDword(key.Get(), L"LastRegularChange", LastRegularChange);
}

void AppSettings::SetCrashFlag(int32_t value) {
  // Only the registry: the field keeps what the previous run left behind.
  UniqueRegKey key = CreateKey(keyPath_);
  if (key) WriteDword(key.Get(), L"CrashFlag", static_cast<DWORD>(value));
}

// The field follows the registry only once the key is open; a failed CreateKey leaves both
// unchanged.
void AppSettings::SetCriticalError(int32_t value) {
  UniqueRegKey key = CreateKey(keyPath_);
  if (!key) return;
  WriteDword(key.Get(), L"CriticalError", static_cast<DWORD>(value));
  CriticalError = value;
}

void SetRunKeyPathForTesting(const std::string& path) { g_runKeyPath = path; }

// Opens the existing Run key without creating it, so nothing is added when that key is missing.
void AddStartupEntry(const std::string& commandLine, const std::string& valueName) {
  UniqueRegKey key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, ToWide(g_runKeyPath).c_str(), 0,
                    KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY,
                    key.Put()) != ERROR_SUCCESS) {
    key.Release();
    return;
  }
  DWORD valueCount = 0, longestName = 0;
  // longestName counts characters without the terminating null, hence the extra slot below.
  if (RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &valueCount, &longestName,
                       nullptr, nullptr, nullptr) != ERROR_SUCCESS)
    return;
  std::wstring name(longestName + 1, L'\0');
  for (DWORD i = 0; i < valueCount; ++i) {
    // Reset each pass: RegEnumValueW takes the buffer size in and returns the name's length out.
    DWORD len = longestName + 1;
    if (RegEnumValueW(key.Get(), i, name.data(), &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) continue;
    // Another spelling of our entry (say "backlume (2)") counts as present.
    if (ContainsAsciiNoCase(ToUtf8(std::wstring_view(name.data(), len)), valueName)) return;
  }
  // The byte size counts the terminating null: a 20-character command line is stored as 42 bytes.
  std::wstring data = ToWide(commandLine);
  RegSetValueExW(key.Get(), ToWide(valueName).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                 static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
}

// Deletes only the exact name, unlike the substring match in AddStartupEntry; a missing key or
// value changes nothing.
void RemoveStartupEntry(const std::string& valueName) {
  UniqueRegKey key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, ToWide(g_runKeyPath).c_str(), 0, KEY_SET_VALUE, key.Put()) != ERROR_SUCCESS) {
    key.Release();
    return;
  }
  RegDeleteValueW(key.Get(), ToWide(valueName).c_str());
}
