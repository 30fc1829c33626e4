// The change timer under Wine: a real window timer and a real wait for the
// 15-second option; the decisions themselves are tested natively.
#include <gtest/gtest.h>

#include <ctime>

#include "../support/ScratchKey.h"
#include "CoverWindow.h"
#include "render/RenderTestSupport.h"
#include "app/AppGlobals.h"
#include "app/Schedule.h"
#include "app/ScheduleRules.h"
#include "settings/AppSettings.h"

namespace {

int scheduledChanges = 0;
void CountChange() { ++scheduledChanges; }
bool busy = false, batterySaver = false;
bool Busy() { return busy; }
bool BatterySaver() { return batterySaver; }

class ScheduleTimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings = std::make_unique<AppSettings>(key.Path());
    g_settings = settings.get();
    g_trayWindow = window.Get();
    window.onMessage = [](UINT m) {
      if (m == WM_TIMER) OnChangeTimerTick();
    };
    scheduledChanges = 0;
    SetScheduledChangeForTesting(&CountChange);
    busy = batterySaver = false;
    SetQuietProbesForTesting(&Busy, &BatterySaver);
  }
  void TearDown() override {
    SetQuietProbesForTesting(nullptr, nullptr);
    g_settings->ChangeAtTime = false;
    ArmChangeTimer();
    SetScheduledChangeForTesting(nullptr);
    g_trayWindow = nullptr;
    g_settings = nullptr;
  }
  ScratchKey key{"ScheduleTimer"};
  std::unique_ptr<AppSettings> settings;
  MessageWindow window;
};

TEST_F(ScheduleTimerTest, FifteenSecondsTicksAndChanges) {
  g_settings->ChangeAtTime = true;
  g_settings->ChangeWhen = 0;
  const ULONGLONG start = GetTickCount64();
  ArmChangeTimer();
  EXPECT_EQ(CurrentChangeTimer().delayMs, 15000u);
  EXPECT_TRUE(CurrentChangeTimer().periodic);
  ASSERT_TRUE(PumpUntil([] { return scheduledChanges >= 1; }, 25000));
  const ULONGLONG waited = GetTickCount64() - start;
  EXPECT_GE(waited, 14500u);
  EXPECT_LE(waited, 17000u);
  EXPECT_EQ(window.Count(WM_TIMER), 1);
  EXPECT_EQ(CurrentChangeTimer().delayMs, 15000u) << "the short options are never re-armed";
}

TEST_F(ScheduleTimerTest, ThirtySecondsAndOff) {
  g_settings->ChangeAtTime = true;
  g_settings->ChangeWhen = 1;
  ArmChangeTimer();
  EXPECT_EQ(CurrentChangeTimer().delayMs, 30000u);
  EXPECT_TRUE(CurrentChangeTimer().periodic);
  g_settings->ChangeAtTime = false;
  ArmChangeTimer();
  EXPECT_EQ(CurrentChangeTimer().delayMs, 0u);
}

TEST_F(ScheduleTimerTest, AlignedOptionsWaitForTheFullMinute) {
  g_settings->ChangeAtTime = true;
  g_settings->ChangeWhen = 5;
  backlume::LocalClock before, after;
  ASSERT_TRUE(backlume::ToLocalClock(std::time(nullptr), &before));
  ArmChangeTimer();
  ASSERT_TRUE(backlume::ToLocalClock(std::time(nullptr), &after));
  const uint32_t delay = CurrentChangeTimer().delayMs;
  EXPECT_FALSE(CurrentChangeTimer().periodic);
  // Either second read may be the one ArmChangeTimer saw.
  const uint32_t a = std::max(100, (60 - before.second) * 1000), b = std::max(100, (60 - after.second) * 1000);
  EXPECT_TRUE(delay == a || delay == b) << delay;

  // The first tick switches to the minute period. The option of tomorrow's
  // weekday, last changed just now, neither changes nor re-aligns on it.
  g_settings->ChangeWhen = 10 + (after.weekday + 1) % 7;
  g_settings->LastRegularChange = static_cast<uint32_t>(std::time(nullptr));
  g_settings->appStartTime = g_settings->LastRegularChange;
  OnChangeTimerTick();
  EXPECT_EQ(CurrentChangeTimer().delayMs, 60000u);
  EXPECT_TRUE(CurrentChangeTimer().periodic);
  EXPECT_EQ(scheduledChanges, 0);
  // A later tick that finds the last change more than a week ago re-aligns.
  g_settings->LastRegularChange -= 604801;
  OnChangeTimerTick();
  EXPECT_FALSE(CurrentChangeTimer().periodic);
  EXPECT_LE(CurrentChangeTimer().delayMs, 60000u);
}

// The 15-second option is due at every tick, so each tick below is a change
// the schedule wants to make.
TEST_F(ScheduleTimerTest, BusyUserPostponesAndMissedChangesCollapseIntoOne) {
  g_settings->ChangeAtTime = true;
  g_settings->ChangeWhen = 0;
  ArmChangeTimer();
  busy = true;
  for (int i = 0; i < 3; ++i) OnChangeTimerTick();
  EXPECT_EQ(scheduledChanges, 0);
  EXPECT_TRUE(ScheduledChangePending());
  busy = false;
  OnChangeTimerTick();
  EXPECT_EQ(scheduledChanges, 1) << "three missed changes are made once";
  EXPECT_FALSE(ScheduledChangePending());

  // Switching timed changes off forgets a waiting change.
  busy = true;
  OnChangeTimerTick();
  ASSERT_TRUE(ScheduledChangePending());
  g_settings->ChangeAtTime = false;
  ArmChangeTimer();
  EXPECT_FALSE(ScheduledChangePending());
}

TEST_F(ScheduleTimerTest, BatterySaverSkipsOnlyWithTheOption) {
  g_settings->ChangeAtTime = true;
  g_settings->ChangeWhen = 0;
  ArmChangeTimer();
  batterySaver = true;
  OnChangeTimerTick();
  EXPECT_EQ(scheduledChanges, 1) << "the option is off by default";
  g_settings->NoChangeOnBatterySaver = true;
  OnChangeTimerTick();
  EXPECT_EQ(scheduledChanges, 1);
  EXPECT_FALSE(ScheduledChangePending()) << "skipped, not saved up for later";
  batterySaver = false;
  OnChangeTimerTick();
  EXPECT_EQ(scheduledChanges, 2);
}

TEST_F(ScheduleTimerTest, BatterySaverOptionIsStoredAndAbsentMeansOff) {
  AppSettings fresh(key.Path());
  fresh.LoadFromRegistry();
  EXPECT_FALSE(fresh.NoChangeOnBatterySaver);
  fresh.NoChangeOnBatterySaver = true;
  fresh.SaveToRegistry();
  EXPECT_EQ(key.GetDword("NoChangeOnBatterySaver"), 1);
  AppSettings reread(key.Path());
  reread.LoadFromRegistry();
  EXPECT_TRUE(reread.NoChangeOnBatterySaver);
  // Off is no value at all, as before there was one.
  reread.NoChangeOnBatterySaver = false;
  reread.SaveToRegistry();
  EXPECT_EQ(key.GetDword("NoChangeOnBatterySaver"), -1);
}

// The real probe. Under Wine the notification state always says "accepts
// notifications", so this is the full-screen-window fallback at work.
TEST(UserBusy, AFullScreenWindowIsBusyTheDesktopIsNot) {
  EXPECT_FALSE(UserBusyNow()) << "nothing open: the foreground is the desktop window";
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  // A window like a normal one first: covering most of the screen is not enough.
  HWND window = CreateCoverWindow(0, 0, w, h - 40);
  ASSERT_NE(window, nullptr);
  SetForegroundWindow(window);
  PumpFor(300);
  ASSERT_EQ(GetForegroundWindow(), window);
  EXPECT_FALSE(UserBusyNow());
  SetWindowPos(window, HWND_TOPMOST, 0, 0, w, h, SWP_SHOWWINDOW);
  PumpFor(300);
  EXPECT_TRUE(UserBusyNow());
  DestroyWindow(window);
  PumpFor(300);
  EXPECT_FALSE(UserBusyNow());
}

}  // namespace
