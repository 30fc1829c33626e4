/*
 * Checks the key and modifier name tables and the hotkey menu label built from them. Keys() fills
 * a fresh NameValueTable through BuildKeyNames, and the tests read it by index with NameAt and
 * ValueAt, or by value with NameOf. An index outside the table gives nullopt and -1. Each label
 * case pairs a modifier value and a key code with the expected menu text, and a value with no name
 * leaves its part of the label empty.
 */
#include "ui/KeyNames.h"

#include <gtest/gtest.h>

namespace {

NameValueTable Keys() {
  NameValueTable t;
  BuildKeyNames(t);
  return t;
}

TEST(KeyNames, HasAll74KeysInOrder) {
  const NameValueTable keys = Keys();
  // The 74 rows are 10 digits (0-9), 26 letters (10-35), 12 function keys (36-47), 11 movement and
  // editing keys (48-58), 5 keypad operators (59-63) and 10 keypad digits (64-73).
  ASSERT_EQ(keys.Count(), 74);
  struct Row {
    int index;
    const char* name;
    int32_t code;
  };
  // These are spot checks at both ends of each run plus every key that stands alone; the loops
  // below cover the inside of each run.
  const Row rows[] = {
      {0, "0", 48},          {9, "9", 57},          {10, "A", 65},         {35, "Z", 90},
      {36, "F1", 112},       {47, "F12", 123},      {48, "Page Up", 33},   {49, "Page Dn", 34},
      {50, "Up", 38},        {51, "Down", 40},      {52, "Left", 37},      {53, "Right", 39},
      {54, "Home", 36},      {55, "End", 35},       {56, "Tab", 9},        {57, "Backspace", 8},
      {58, "Spacebar", 32},  {59, "Keypad +", 107}, {60, "Keypad -", 109}, {61, "Keypad *", 106},
      {62, "Keypad /", 111}, {63, "Keypad .", 110}, {64, "Keypad 0", 96},  {73, "Keypad 9", 105},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.index);
    EXPECT_EQ(keys.NameAt(r.index), std::optional<std::string>(r.name));
    EXPECT_EQ(keys.ValueAt(r.index), r.code);
  }
  // The runs between the spot checks are contiguous codes with matching names.
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(keys.NameAt(i), std::string(1, char('0' + i)));
    EXPECT_EQ(keys.ValueAt(64 + i), 96 + i);
    EXPECT_EQ(keys.NameAt(64 + i), "Keypad " + std::to_string(i));
  }
  for (int i = 0; i < 26; ++i) {
    EXPECT_EQ(keys.NameAt(10 + i), std::string(1, char('A' + i)));
    EXPECT_EQ(keys.ValueAt(10 + i), 65 + i);
  }
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(keys.NameAt(36 + i), "F" + std::to_string(i + 1));
    EXPECT_EQ(keys.ValueAt(36 + i), 112 + i);
  }
}

TEST(NameValueTable, OutOfRangeIndexGivesNoneAndMinusOne) {
  const NameValueTable keys = Keys();
  // -1 lies below the range and 74 is one past the last index.
  for (int index : {-1, 74, 1000}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(keys.NameAt(index), std::nullopt);
    EXPECT_EQ(keys.ValueAt(index), -1);
  }
  NameValueTable empty;
  EXPECT_EQ(empty.Count(), 0);
  EXPECT_EQ(empty.NameAt(0), std::nullopt);
  EXPECT_EQ(empty.ValueAt(0), -1);
  EXPECT_EQ(empty.NameOf(0), std::nullopt);
}

TEST(NameValueTable, NameOfFindsFirstMatchAndKeepsEmptyNames) {
  NameValueTable t;
  t.Add("first", 7);
  t.Add("", 8);
  t.Add("second", 7);
  // Value 7 appears twice and the earlier row wins; an empty name still counts as found, so it
  // comes back as an empty string rather than nullopt.
  EXPECT_EQ(t.NameOf(7), "first");
  EXPECT_EQ(t.NameOf(8), std::optional<std::string>(""));
  EXPECT_EQ(t.NameAt(1), std::optional<std::string>(""));
  EXPECT_EQ(t.NameOf(9), std::nullopt);
  EXPECT_EQ(Keys().NameOf(0x20), "Spacebar");
}

TEST(ModifierNames, DialogAndLabelTablesInRowOrder) {
  NameValueTable dialog;
  BuildModifierDialogNames(dialog);
  NameValueTable label;
  BuildModifierLabelNames(label);
  ASSERT_EQ(dialog.Count(), 4);
  ASSERT_EQ(label.Count(), 4);
  // Both tables hold the same values in the same row order, so one row index picks matching dialog
  // and label texts.
  const int32_t values[] = {2, 1, 4, 8};
  const char* dialogNames[] = {"Control", "Alt", "Shift", "Windows key"};
  const char* labelNames[] = {"Ctrl", "Alt", "Shift", "WinKey"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(dialog.ValueAt(i), values[i]);
    EXPECT_EQ(dialog.NameAt(i), std::optional<std::string>(dialogNames[i]));
    EXPECT_EQ(label.ValueAt(i), values[i]);
    EXPECT_EQ(label.NameAt(i), std::optional<std::string>(labelNames[i]));
  }
}

TEST(HotkeyMenuLabel, Table) {
  struct Case {
    bool next;
    int32_t mod;
    int32_t key;
    const char* expected;
  };
  // The expected strings show Next followed by two spaces and Previous by three, then the
  // modifier's label name, " + " and the key name. For example, mod 2 with key 49 gives Ctrl and
  // 1, and a value with no name contributes nothing.
  const Case cases[] = {
      {true, 2, 49, "Load &Next Wallpaper  Ctrl + 1"},
      {false, 2, 50, "Load &Previous Wallpaper   Ctrl + 2"},
      {true, 8, 123, "Load &Next Wallpaper  WinKey + F12"},
      {false, 4, 110, "Load &Previous Wallpaper   Shift + Keypad ."},
      {true, 1, 8, "Load &Next Wallpaper  Alt + Backspace"},
      {true, 3, 49, "Load &Next Wallpaper   + 1"},           // Ctrl+Alt has no name
      {false, 2, 0x70 + 12, "Load &Previous Wallpaper   Ctrl + "},  // VK_F13 is not offered
      {true, 0, -1, "Load &Next Wallpaper   + "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(HotkeyMenuLabel(c.next, c.mod, c.key), c.expected);
  }
}

}  // namespace

TEST(KeyNames, AutoRepeatIsBitThirtyOfTheKeyData) {
  EXPECT_FALSE(IsAutoRepeat(0x003B0001));  // F1 pressed: scan code 0x3B, count 1
  EXPECT_TRUE(IsAutoRepeat(0x403B0001));   // held: the key was already down
  EXPECT_TRUE(IsAutoRepeat(0xC03B0001));   // released after being held (bit 31 too)
  EXPECT_FALSE(IsAutoRepeat(0x803B0001));  // released: bit 31 alone
}
