#pragma once
// The one settings record of the process, persisted under
// HKEY_CURRENT_USER\Software\Quorvex\Backlume. Fields carry the names of their
// registry values. Owned by start-up (g_settings), deleted by Shutdown.
#include <cstdint>
#include <string>

#include "settings/PaperOrient.h"

#ifdef _WIN32
#include <windows.h>
#else
typedef uint32_t COLORREF;
#endif

constexpr int kChangeWhenCount = 17;
extern const char* const kSettingsKeyPath;  // "Software\\Quorvex\\Backlume"
extern const char* const kRunKeyPath;       // "Software\\Microsoft\\Windows\\CurrentVersion\\Run"

class AppSettings {
 public:
  AppSettings();
  // keyPath is relative to HKEY_CURRENT_USER; tests pass a scratch key.
  explicit AppSettings(std::string keyPath);
  const std::string& KeyPath() const { return keyPath_; }
#ifdef _WIN32
  void LoadFromRegistry();
  void SaveToRegistry();
  // Only where the list stands: IndexOfLastImage, LastSeed and
  // LastRegularChange. A chain of retries through a list of unreadable
  // files writes this at each step instead of the whole record.
  void SavePlayPosition();
  void SetCrashFlag(int32_t value);
  void SetCriticalError(int32_t value);
#endif

  int32_t ShuffleImagelist = 1;
  int32_t DebugLog = 1;
  int32_t ShowThumbnails = 1;
  int32_t CrashFlag = 0;
  int32_t Crossfade = 0;
  int32_t CriticalError = 0;
  std::string changeWhenTexts[kChangeWhenCount];
  bool ChangeAtTime = true;
  int32_t ChangeWhen = 5;
  bool ChangeAtStartup = false;
  // Qualified: the field has the name of its type.
  ::PaperOrient PaperOrient = ::PaperOrient::kFit;
  int32_t LastSeed = 0;  // any seed serves until the registry supplies one
  int32_t IndexOfLastImage = 0;
  uint32_t LastRegularChange = 0;  // Unix time, seconds
  uint32_t appStartTime = 0;
  bool RunAtStartup = true;
  bool ShowSplashScreen = true;
  COLORREF backgroundColor = 0;
  bool ShowErrorReport = true;
  int32_t NextModKey = 2;  // MOD_CONTROL
  int32_t NextKey = 49;    // '1'
  int32_t PrevModKey = 2;
  int32_t PrevKey = 50;    // '2'
  // Registry value "MultipleMonitors"; written only when it is not the
  // first choice, so a missing value keeps meaning what it always meant.
  ::MonitorMode MultipleMonitors = ::MonitorMode::kSame;
  // No scheduled change while on battery with battery saver on; absent = off.
  bool NoChangeOnBatterySaver = false;

 private:
  std::string keyPath_;
};

#ifdef _WIN32
// Run-key entry (HKEY_CURRENT_USER\...\Run). Nothing is added when any existing
// value name contains valueName, ignoring case.
void AddStartupEntry(const std::string& commandLine, const std::string& valueName);
void RemoveStartupEntry(const std::string& valueName);
// Test seam: the Run key path used by the two functions above.
void SetRunKeyPathForTesting(const std::string& path);
#endif

// The process-wide record (null before start-up creates it and after Shutdown).
extern AppSettings* g_settings;
