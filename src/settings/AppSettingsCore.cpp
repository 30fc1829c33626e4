/*
 * Defines the settings key paths and the process-wide record pointer, and builds records whose
 * schedule texts and first seed are ready before any registry load.
 */
#include <ctime>

#include "settings/AppSettings.h"

const char* const kSettingsKeyPath = "Software\\Quorvex\\Backlume";
const char* const kRunKeyPath = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

AppSettings* g_settings = nullptr;

namespace {
// A ChangeWhen value is a position in this list; the configuration dialog shows the entries in
// this order.
const char* const kChangeWhenTexts[kChangeWhenCount] = {
    "every 15 Seconds",
    "every 30 Seconds",
    "every minute",
    "every 5 minutes",
    "every 10 minutes",
    "on the quarter hour (every 15 min)",
    "on the half hour (every 30 min)",
    "on the hour",
    "at Noon",
    "at Midnight",
    "on Sundays",
    "on Mondays",
    "on Tuesdays",
    "on Wednesdays",
    "on Thursdays",
    "on Fridays",
    "on Saturdays",
};

}  // namespace

AppSettings::AppSettings() : AppSettings(kSettingsKeyPath) {}

// The seed is the current time masked to 31 bits, so it is never negative as int32_t.
AppSettings::AppSettings(std::string keyPath) : keyPath_(std::move(keyPath)) {
  for (int i = 0; i < kChangeWhenCount; ++i) changeWhenTexts[i] = kChangeWhenTexts[i];
  // The registry normally supplies the seed; a first run takes any order.
  LastSeed = static_cast<int32_t>(std::time(nullptr) & 0x7FFFFFFF);
}

