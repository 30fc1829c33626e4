/*
 * Checks the start-up string rules: which command-line switch picks the start mode, which paths
 * pass as a local data folder, and which file names come from a logon name. Each row goes through
 * one function, and its input is streamed on failure.
 */
#include <gtest/gtest.h>

#include "app/StartupRules.h"

namespace {

// Switches are matched case-insensitively as substrings in a fixed order: /c, then /uninstall,
// then /initialsecurity. So /configure counts as /c, and a dash never starts a switch.
TEST(StartMode, FirstSwitchFoundAnywhereDecides) {
  const struct {
    const char* commandLine;
    StartMode mode;
  } cases[] = {
      {"\"C:\\Program Files\\Backlume.exe\"", StartMode::Normal},
      {"Backlume.exe /c", StartMode::ConfigAtStartup},
      {"Backlume.exe /C", StartMode::ConfigAtStartup},
      {"Backlume.exe /configure", StartMode::ConfigAtStartup},  // longer argument containing it
      {"Backlume.exe /UNINSTALL", StartMode::Uninstall},
      {"Backlume.exe /initialsecurity", StartMode::InitialSecurity},
      {"Backlume.exe /uninstall /c", StartMode::ConfigAtStartup},  // "/c" is looked for first
      {"Backlume.exe /initialsecurity /uninstall", StartMode::Uninstall},
      {"Backlume.exe -c", StartMode::Normal},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseStartMode(c.commandLine), c.mode) << c.commandLine;
}

TEST(DataFolderShape, OnlyLocalDataFoldersQualify) {
  const struct {
    const char* path;
    bool ok;
  } cases[] = {
      {"C:\\users\\root\\AppData\\Roaming\\Quorvex\\Backlume\\", true},
      {"d:\\profiles\\ann\\quorvex\\BACKLUME\\", true},
      {"C:\\Quorvex\\Backlume\\", true},
      {"C:\\Windows\\", false},
      {"C:\\", false},
      {"", false},
      {"C:\\users\\root\\AppData\\Roaming\\Quorvex\\Backlume", false},  // no closing backslash
      {"C:\\users\\root\\Quorvex\\Backlume\\Extra\\", false},
      {"\\\\server\\share\\Quorvex\\Backlume\\", false},                // not local
      {"\\\\?\\C:\\Quorvex\\Backlume\\", false},
      {"Quorvex\\Backlume\\", false},                                    // relative
      {"C:Quorvex\\Backlume\\", false},
      {"C:\\Windows\\..\\Quorvex\\Backlume\\", false},
      {"C:\\a\\.\\Quorvex\\Backlume\\", false},
      {"C:\\a\\\\Quorvex\\Backlume\\", false},
      {"C:\\a/b\\Quorvex\\Backlume\\", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsDataFolderShape(c.path), c.ok) << c.path;
}

// An empty logon name switches both names to fixed fallbacks. JoinPath adds a backslash only when
// the folder lacks one.
TEST(DataFolderNames, LogonNameOrFallback) {
  EXPECT_EQ(PlaylistFileName("root"), "root.PLS");
  EXPECT_EQ(PlaylistFileName(""), "QVX_BK.PLS");
  EXPECT_EQ(WallpaperBitmapFileName("root"), "root_bkpaper.bmp");
  EXPECT_EQ(WallpaperBitmapFileName(""), "bkpaper.bmp");
  EXPECT_EQ(JoinPath("C:\\a\\", "b"), "C:\\a\\b");
  EXPECT_EQ(JoinPath("C:\\a", "b"), "C:\\a\\b");
}

}  // namespace
