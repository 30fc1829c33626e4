/*
 * Exercises the settings object and the startup-entry functions against a registry key that lives
 * only for one test. Each test makes a ScratchKey named after itself, points an AppSettings at
 * that key's path, then calls LoadFromRegistry or SaveToRegistry and checks the raw values through
 * the key. The startup tests redirect the run key with SetRunKeyPathForTesting, which is
 * process-wide state. Each of them therefore sets it back to kRunKeyPath before returning, so
 * later tests see the usual key.
 */
#include <gtest/gtest.h>

#include "settings/AppSettings.h"
#include "support/ScratchKey.h"

namespace {

// The running test's own name gives each test a separate scratch key, so values left by one test
// never reach another.
std::string TestName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

// Loading from a key that holds nothing leaves every field at its constructor default. The last
// check also passes when the key was never created, because ValueCount reports 0 when the open
// fails.
TEST(AppSettings, FreshHiveGivesDefaults) {
  ScratchKey key(TestName());
  AppSettings s(key.Path());
  s.LoadFromRegistry();
  EXPECT_EQ(s.ShuffleImagelist, 1);
  EXPECT_EQ(s.DebugLog, 1);
  EXPECT_EQ(s.ShowThumbnails, 1);
  EXPECT_EQ(s.CrashFlag, 0);
  EXPECT_EQ(s.Crossfade, 0);
  EXPECT_EQ(s.CriticalError, 0);
  EXPECT_TRUE(s.ChangeAtTime);
  EXPECT_EQ(s.ChangeWhen, 5);
  EXPECT_FALSE(s.ChangeAtStartup);
  EXPECT_EQ(s.PaperOrient, PaperOrient::kFit);
  EXPECT_EQ(s.IndexOfLastImage, 0);
  EXPECT_EQ(s.LastRegularChange, 0u);
  EXPECT_TRUE(s.RunAtStartup);
  EXPECT_TRUE(s.ShowSplashScreen);
  EXPECT_TRUE(s.ShowErrorReport);
  EXPECT_EQ(s.NextModKey, 2);
  EXPECT_EQ(s.NextKey, '1');
  EXPECT_EQ(s.PrevModKey, 2);
  EXPECT_EQ(s.PrevKey, '2');
  EXPECT_EQ(s.backgroundColor, GetSysColor(COLOR_BACKGROUND));
  EXPECT_EQ(s.changeWhenTexts[0], "every 15 Seconds");
  EXPECT_EQ(s.changeWhenTexts[5], "on the quarter hour (every 15 min)");
  EXPECT_EQ(s.changeWhenTexts[16], "on Saturdays");
  EXPECT_EQ(key.ValueCount(), 0u) << "loading must not create values";
}

// Seventeen values are written, and ShowThumbnails, CrashFlag and CriticalError are not among
// them. That is why t reads those three back as the defaults 1, 0 and 0, not the 0, 1 and 2 that s
// held.
TEST(AppSettings, SaveWritesSeventeenValuesAndLoadRestoresThem) {
  ScratchKey key(TestName());
  AppSettings s(key.Path());
  s.ShuffleImagelist = 0;
  s.DebugLog = 0;
  s.Crossfade = 3;
  s.ChangeAtTime = false;
  s.ChangeWhen = 12;
  s.ChangeAtStartup = true;
  s.PaperOrient = PaperOrient::kStretch;
  s.LastSeed = 123456;
  s.IndexOfLastImage = 42;
  s.LastRegularChange = 1700000000u;
  s.RunAtStartup = false;
  s.ShowSplashScreen = false;
  s.ShowErrorReport = false;
  s.NextModKey = 1;
  s.NextKey = 'N';
  s.PrevModKey = 8;
  s.PrevKey = 'P';
  s.ShowThumbnails = 0;
  s.CrashFlag = 1;
  s.CriticalError = 2;
  s.SaveToRegistry();

  EXPECT_EQ(key.ValueCount(), 17u);
  for (const char* absent : {"ShowThumbnails", "CrashFlag", "CriticalError"})
    EXPECT_FALSE(key.Exists(absent)) << absent;

  AppSettings t(key.Path());
  t.LoadFromRegistry();
  EXPECT_EQ(t.ShuffleImagelist, 0);
  EXPECT_EQ(t.DebugLog, 0);
  EXPECT_EQ(t.Crossfade, 3);
  EXPECT_FALSE(t.ChangeAtTime);
  EXPECT_EQ(t.ChangeWhen, 12);
  EXPECT_TRUE(t.ChangeAtStartup);
  EXPECT_EQ(t.PaperOrient, PaperOrient::kStretch);
  EXPECT_EQ(t.LastSeed, 123456);
  EXPECT_EQ(t.IndexOfLastImage, 42);
  EXPECT_EQ(t.LastRegularChange, 1700000000u);
  EXPECT_FALSE(t.RunAtStartup);
  EXPECT_FALSE(t.ShowSplashScreen);
  EXPECT_FALSE(t.ShowErrorReport);
  EXPECT_EQ(t.NextModKey, 1);
  EXPECT_EQ(t.NextKey, 'N');
  EXPECT_EQ(t.PrevModKey, 8);
  EXPECT_EQ(t.PrevKey, 'P');
  EXPECT_EQ(t.ShowThumbnails, 1);
  EXPECT_EQ(t.CrashFlag, 0);
  EXPECT_EQ(t.CriticalError, 0);
}

// Each bad value fails on its type or its size and keeps its default, for example the string "3"
// leaves ChangeWhen at 5. ShuffleImagelist still loads as 0, which shows that one rejected value
// does not stop the rest of the load.
TEST(AppSettings, ValuesOfWrongTypeOrSizeKeepTheDefault) {
  ScratchKey key(TestName());
  key.SetString("ChangeWhen", "3");
  const unsigned char eight[8] = {7, 0, 0, 0, 0, 0, 0, 0};
  key.SetRaw("PaperOrient", REG_BINARY, eight, sizeof eight);
  unsigned long long q = 65;
  key.SetRaw("NextKey", REG_QWORD, &q, sizeof q);
  key.SetRaw("PrevKey", REG_BINARY, eight, 4);  // right size, wrong type
  const unsigned char two[2] = {1, 0};
  key.SetRaw("IndexOfLastImage", REG_DWORD, two, 2);  // right type, short
  key.SetDword("ShuffleImagelist", 0);                // a good neighbour still counts

  AppSettings s(key.Path());
  s.LoadFromRegistry();
  EXPECT_EQ(s.ChangeWhen, 5);
  EXPECT_EQ(s.PaperOrient, PaperOrient::kFit);
  EXPECT_EQ(s.NextKey, '1');
  EXPECT_EQ(s.PrevKey, '2');
  EXPECT_EQ(s.IndexOfLastImage, 0);
  EXPECT_EQ(s.ShuffleImagelist, 0);
}

// kSpan is stored as 2 and kFill as 3. Saving kSame removes the stored value altogether.
TEST(AppSettings, MultipleMonitorsIsStoredOnlyWhenNotTheFirstChoice) {
  ScratchKey key(TestName());
  AppSettings s(key.Path());
  s.MultipleMonitors = MonitorMode::kSpan;
  s.PaperOrient = PaperOrient::kFill;
  s.SaveToRegistry();
  EXPECT_EQ(key.GetDword("MultipleMonitors"), 2);
  EXPECT_EQ(key.GetDword("PaperOrient"), 3);
  AppSettings t(key.Path());
  t.LoadFromRegistry();
  EXPECT_EQ(t.MultipleMonitors, MonitorMode::kSpan);
  EXPECT_EQ(t.PaperOrient, PaperOrient::kFill);

  // Back to the first choice: the value goes, and a registry without it
  // reads as the first choice.
  t.MultipleMonitors = MonitorMode::kSame;
  t.SaveToRegistry();
  EXPECT_FALSE(key.Exists("MultipleMonitors"));
  AppSettings u(key.Path());
  u.MultipleMonitors = MonitorMode::kDifferent;
  u.LoadFromRegistry();
  // u was preset to kDifferent, and loading does not reset a field whose value is absent. Only a
  // newly constructed object shows kSame.
  EXPECT_EQ(u.MultipleMonitors, MonitorMode::kDifferent) << "a missing value leaves the field as it was";
  EXPECT_EQ(AppSettings(key.Path()).MultipleMonitors, MonitorMode::kSame);
}

// Loading takes the stored 0. The later save writes no ShowThumbnails, so the 0 survives even
// though the field was set to 1.
TEST(AppSettings, ShowThumbnailsIsReadButNeverWritten) {
  ScratchKey key(TestName());
  key.SetDword("ShowThumbnails", 0);
  AppSettings s(key.Path());
  s.LoadFromRegistry();
  EXPECT_EQ(s.ShowThumbnails, 0);
  s.ShowThumbnails = 1;
  s.SaveToRegistry();
  EXPECT_EQ(key.GetDword("ShowThumbnails"), 0);
}

// Any nonzero DWORD loads as true, and saving turns it back into 1.
TEST(AppSettings, BooleanStoredAsFiveReadsBackAsOne) {
  ScratchKey key(TestName());
  key.SetDword("ChangeAtTime", 5);
  AppSettings s(key.Path());
  s.LoadFromRegistry();
  EXPECT_TRUE(s.ChangeAtTime);
  s.SaveToRegistry();
  EXPECT_EQ(key.GetDword("ChangeAtTime"), 1);
}

// SetCrashFlag writes the registry at once but leaves the field alone, while SetCriticalError
// updates both. After the two calls the key holds exactly two values.
TEST(AppSettings, FlagWritersWriteOneValueEach) {
  ScratchKey key(TestName());
  key.SetDword("CrashFlag", 1);
  AppSettings s(key.Path());
  s.LoadFromRegistry();
  s.SetCrashFlag(0);
  EXPECT_EQ(key.GetDword("CrashFlag"), 0);
  EXPECT_EQ(s.CrashFlag, 1) << "the field keeps what the previous run left";
  s.SetCriticalError(1);
  EXPECT_EQ(key.GetDword("CriticalError"), 1);
  EXPECT_EQ(s.CriticalError, 1);
  EXPECT_EQ(key.ValueCount(), 2u);
  // A save in the middle of a change leaves both flags as their writers set them.
  s.SetCrashFlag(1);
  s.CrashFlag = 0;
  // SaveToRegistry does not write CrashFlag, so the 1 from SetCrashFlag stays even though the
  // field is now 0.
  s.SaveToRegistry();
  EXPECT_EQ(key.GetDword("CrashFlag"), 1);
}

// A second AddStartupEntry does not replace an existing entry, and RemoveStartupEntry deletes only
// its own name. In the last case, a value name that contains the app's name in any letter case
// counts as present, so no new entry is added.
TEST(StartupEntry, AddsOnceAndRecognisesOtherSpellings) {
  ScratchKey run(TestName());
  run.SetString("Other", "C:\\other.exe");
  SetRunKeyPathForTesting(run.Path());

  AddStartupEntry("C:\\Program Files\\Quorvex\\Backlume\\Backlume.exe", "Backlume");
  EXPECT_EQ(run.GetString("Backlume"), "C:\\Program Files\\Quorvex\\Backlume\\Backlume.exe");
  AddStartupEntry("D:\\elsewhere.exe", "Backlume");
  EXPECT_EQ(run.GetString("Backlume"), "C:\\Program Files\\Quorvex\\Backlume\\Backlume.exe");

  RemoveStartupEntry("Backlume");
  EXPECT_FALSE(run.Exists("Backlume"));
  EXPECT_TRUE(run.Exists("Other"));

  // A name that holds ours in another letter case, with text around it.
  run.SetString("xxBACKLUMEyy", "C:\\old.exe");
  AddStartupEntry("C:\\new.exe", "Backlume");
  EXPECT_FALSE(run.Exists("Backlume"));
  SetRunKeyPathForTesting(kRunKeyPath);
}

// AddStartupEntry does not create a run key that is missing.
TEST(StartupEntry, MissingRunKeyAddsNothing) {
  ScratchKey run(TestName());
  SetRunKeyPathForTesting(run.Path());  // never created
  AddStartupEntry("C:\\x.exe", "Backlume");
  EXPECT_FALSE(run.Exists("Backlume"));
  SetRunKeyPathForTesting(kRunKeyPath);
}

}  // namespace
