/*
 * Opens the hotkey dialog from the configuration dialog and checks its defaults and refusals, its
 * Cancel confirmation, and what confirmed choices do. They must land in g_settings, be
 * re-registered as global hotkeys by the tray window and be shown in its menu labels. SetUp
 * registers the default hotkeys before each test. WithHotkeyDialog makes sure both dialogs are
 * closed even when a driver leaves the hotkey dialog open. Choose and Chosen set and read combo
 * entries by their text, and CombinationTaken probes whether a combination is already registered.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "app/AppGlobals.h"
#include "ui/KeyNames.h"
#include "app/TrayWindow.h"
#include "base/Utf.h"
#include "settings/AppSettings.h"
#include "ui/DialogIds.h"

namespace {

// Compared whole against the error box's text.
const wchar_t kSameCombination[] =
    L"You have assigned the same key combination to both functions.\n\nPlease use different combinations for each.";

bool Choose(HWND dialog, int box, const wchar_t* text) {
  HWND combo = GetDlgItem(dialog, box);
  // Passing -1 searches the whole list from its start. A missing entry yields CB_ERR, which is
  // negative.
  LRESULT index = SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
  if (index < 0) return false;
  // CB_SETCURSEL returns the index it selected, so equality confirms the selection.
  return SendMessageW(combo, CB_SETCURSEL, index, 0) == index;
}

std::wstring Chosen(HWND dialog, int box) {
  HWND combo = GetDlgItem(dialog, box);
  LRESULT index = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (index < 0) return L"<none>";
  wchar_t text[64] = {};
  SendMessageW(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text));
  return text;
}

// Whether some window already holds the combination.
bool CombinationTaken(UINT mod, UINT vk) {
  // Success means no one holds the combination, so the probe releases it at once. Any failure,
  // whatever its cause, counts as taken.
  if (RegisterHotKey(nullptr, 0x7000, mod, vk)) {
    UnregisterHotKey(nullptr, 0x7000);
    return false;
  }
  return true;
}

class HotkeyDialogTest : public ::testing::Test {
 protected:
  HotkeyDialogTest() : state("hotkeys") {}
  void SetUp() override {
    // Start from the defaults, registered as TrayWindow does at creation.
    RegisterTrayHotkeys();
    UpdateHotkeyMenuLabels();
  }
  // Opens the configuration dialog from the tray menu's "Settings" and its
  // "Configure Hotkeys" button; `driver` gets the hotkey dialog; then the
  // configuration dialog is cancelled.
  void WithHotkeyDialog(const std::function<void(HWND)>& driver) {
    Drive([] { SendMessageW(g_trayWindow, WM_COMMAND, IDM_SETTINGS, 0); },
          [&] {
            HWND config = WaitForDialog(L"Configure Backlume");
            if (!config) return;
            PostClick(config, IDC_CFG_HOTKEYS);
            HWND hotkeys = WaitForDialog(L"Configure Hotkeys");
            if (hotkeys) {
              driver(hotkeys);
              // A driver that left the dialog open has pending changes, so Cancel asks and Yes
              // discards them.
              if (IsWindow(hotkeys)) {
                PostClick(hotkeys, IDCANCEL);
                AnswerMessageBox(L"Are you sure?", IDYES);
                WaitGone(hotkeys);
              }
            }
            PostClick(config, IDCANCEL);
            WaitGone(config);
          });
  }
  UiFixtureState state;
};

TEST_F(HotkeyDialogTest, DefaultsShowControlOneAndTwo) {
  std::wstring nextMod, nextKey, prevMod, prevKey, firstModifier;
  WithHotkeyDialog([&](HWND dialog) {
    nextMod = Chosen(dialog, IDC_HK_NEXT_MOD);
    nextKey = Chosen(dialog, IDC_HK_NEXT_KEY);
    prevMod = Chosen(dialog, IDC_HK_PREV_MOD);
    prevKey = Chosen(dialog, IDC_HK_PREV_KEY);
    wchar_t text[64] = {};
    SendDlgItemMessageW(dialog, IDC_HK_NEXT_MOD, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
    firstModifier = text;
  });
  EXPECT_EQ(nextMod, L"Control");
  EXPECT_EQ(nextKey, L"1");
  EXPECT_EQ(prevMod, L"Control");
  EXPECT_EQ(prevKey, L"2");
  // Index 0 is "Alt" rather than the default "Control", which shows the list is sorted.
  EXPECT_EQ(firstModifier, L"Alt");  // the modifier boxes sort
}

TEST_F(HotkeyDialogTest, SameCombinationIsRefusedThenNewKeysAreRegisteredAndLabelled) {
  std::wstring refusal;
  bool stayedOpen = false;
  WithHotkeyDialog([&](HWND dialog) {
    Choose(dialog, IDC_HK_NEXT_MOD, L"Alt");
    Choose(dialog, IDC_HK_NEXT_KEY, L"F5");
    Choose(dialog, IDC_HK_PREV_MOD, L"Alt");
    Choose(dialog, IDC_HK_PREV_KEY, L"F5");
    PostClick(dialog, IDOK);
    refusal = AnswerMessageBox(L"Error", IDOK);
    // Lets the error box close before checking that the dialog survived the refusal.
    Sleep(100);
    stayedOpen = IsWindow(dialog) != FALSE;
    // Changing only the modifier is enough to make the two combinations differ.
    Choose(dialog, IDC_HK_PREV_MOD, L"Shift");
    PostClick(dialog, IDOK);
    WaitGone(dialog);
  });
  EXPECT_EQ(refusal, kSameCombination);
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(g_settings->NextModKey, MOD_ALT);
  EXPECT_EQ(g_settings->NextKey, VK_F5);
  EXPECT_EQ(g_settings->PrevModKey, MOD_SHIFT);
  EXPECT_EQ(g_settings->PrevKey, VK_F5);
  // The tray window holds the new combinations and has let go of the old.
  EXPECT_TRUE(CombinationTaken(MOD_ALT, VK_F5));
  EXPECT_TRUE(CombinationTaken(MOD_SHIFT, VK_F5));
  // The old default, Control+1, must be free again after the change.
  EXPECT_FALSE(CombinationTaken(MOD_CONTROL, '1'));
  EXPECT_EQ(TrayMenuItemText(IDM_NEXT), ToWide(HotkeyMenuLabel(true, MOD_ALT, VK_F5)));
  EXPECT_EQ(TrayMenuItemText(IDM_PREVIOUS), ToWide(HotkeyMenuLabel(false, MOD_SHIFT, VK_F5)));
  // Confirmed hotkeys are not written until the settings are next saved.
  EXPECT_EQ(state.settingsKey.GetDword("NextKey"), -1);
}

TEST_F(HotkeyDialogTest, WindowsKeyAndBackspaceAreStoredAsEight) {
  WithHotkeyDialog([&](HWND dialog) {
    Choose(dialog, IDC_HK_NEXT_MOD, L"Windows key");
    Choose(dialog, IDC_HK_NEXT_KEY, L"Backspace");
    Choose(dialog, IDC_HK_PREV_KEY, L"Keypad 0");
    PostClick(dialog, IDOK);
    WaitGone(dialog);
  });
  // MOD_WIN is 8 and VK_BACK is 8. Keypad 0 is VK_NUMPAD0, which is 96.
  EXPECT_EQ(g_settings->NextModKey, 8);
  EXPECT_EQ(g_settings->NextKey, 8);
  EXPECT_EQ(g_settings->PrevKey, 96);
  std::wstring label = TrayMenuItemText(IDM_NEXT);
  const std::wstring tail = L"  WinKey + Backspace";
  // The label must end with two spaces and the key names, after a non-empty prefix.
  EXPECT_TRUE(label.size() > tail.size() && label.compare(label.size() - tail.size(), tail.size(), tail) == 0)
      << label;
}

TEST_F(HotkeyDialogTest, AnEntryWithoutValidSelectionIsRefusedAndNothingChanges) {
  g_settings->NextKey = 45;  // Insert: not in the key table
  std::wstring shownKey, refusal;
  bool stayedOpen = false;
  WithHotkeyDialog([&](HWND dialog) {
    shownKey = Chosen(dialog, IDC_HK_NEXT_KEY);
    PostClick(dialog, IDOK);
    refusal = AnswerMessageBox(L"Error", IDOK);
    // A typed text that names no entry is refused as well.
    Choose(dialog, IDC_HK_NEXT_KEY, L"F7");
    // Clearing the selection and typing into the edit part leaves text that names no entry.
    SendDlgItemMessageW(dialog, IDC_HK_PREV_MOD, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    SetDlgItemTextW(dialog, IDC_HK_PREV_MOD, L"Hyper");
    PostClick(dialog, IDOK);
    refusal += L"|" + AnswerMessageBox(L"Error", IDOK);
    stayedOpen = IsWindow(dialog) != FALSE;
  });
  EXPECT_EQ(shownKey, L"<none>");
  EXPECT_NE(refusal.find(L"Please choose a modifier and a key"), std::wstring::npos) << refusal;
  // The "|" join shows that the second refusal carries the same message.
  EXPECT_NE(refusal.find(L"|Please choose a modifier and a key"), std::wstring::npos) << refusal;
  EXPECT_TRUE(stayedOpen);
  // Both refusals leave g_settings as it was.
  EXPECT_EQ(g_settings->NextKey, 45);
  EXPECT_EQ(g_settings->PrevModKey, MOD_CONTROL);
}

TEST_F(HotkeyDialogTest, CancelAsksAndNoKeepsTheDialogOpen) {
  bool openAfterNo = false;
  std::wstring question;
  WithHotkeyDialog([&](HWND dialog) {
    Choose(dialog, IDC_HK_NEXT_KEY, L"F9");
    PostClick(dialog, IDCANCEL);
    question = AnswerMessageBox(L"Are you sure?", IDNO);
    Sleep(100);
    openAfterNo = IsWindow(dialog) != FALSE;
  });
  EXPECT_EQ(question, L"Are you sure you want to lose your changes?");
  EXPECT_TRUE(openAfterNo);
  // Cancel answered No changes nothing. The F9 choice is then dropped by WithHotkeyDialog's
  // cancel-and-Yes, and Control+1 stays registered.
  EXPECT_EQ(g_settings->NextKey, '1');
  EXPECT_TRUE(CombinationTaken(MOD_CONTROL, '1'));
}

}  // namespace
